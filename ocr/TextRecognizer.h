#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

// Reads the text in a picture: Simplified Chinese and English, offline, with Tesseract. The
// engine's library and its languages are loaded on first use and kept: the program starts, and
// captures from the command line, without them. A screenshot is not a scan: before recognition the
// picture is made grey, light text on dark ground is turned dark on light, and small text is
// enlarged to the size the engine reads best. recognize() is for one caller at a time; start()
// reads on the recogniser's own thread, one picture after another, and is called from the
// interface's thread.
class TextRecognizer {
public:
    // A recognised word: where it lies on the picture, and where it is in the text.
    struct Word {
        QRect box;
        qsizetype start = 0;
        qsizetype length = 0;
    };
    struct Result {
        QString text;         // lines in reading order, one a line
        QVector<Word> words;
        QString failure;      // why nothing could be read (no languages); empty when it ran
        QStringList missing;  // the packages of the languages read without
        bool cancelled = false;
    };

    TextRecognizer();
    ~TextRecognizer();

    // Loads the languages if not yet loaded; false (and why) when none could be.
    bool load(QString *why);
    // Recognises `picture`. `cancel`, when set, is polled while the engine works; `progress`
    // (0–100) is updated as it goes.
    Result recognize(const QImage &picture, const std::atomic<bool> *cancel = nullptr,
                     const std::function<void(int)> &progress = {});
    // Reads `picture` on the recogniser's thread (loading the languages first, the first
    // time). `progress` (0–100) and then `done` are called on the interface's thread, and not
    // at all once `receiver` is gone; setting `cancel` ends the reading early.
    void start(const QImage &picture, QObject *receiver, std::function<void(int)> progress,
               std::function<void(const Result &)> done,
               std::shared_ptr<std::atomic<bool>> cancel);

    // The picture as the engine gets it: grey, dark text on light ground, enlarged by `scale`.
    static QImage prepared(const QImage &picture, int *scale);

private:
    tesseract::TessBaseAPI *m_api = nullptr;
    QStringList m_missing;
    // Lives on the interface's thread: the readings' results are posted to it.
    QObject m_home;
    QThreadPool m_thread;
    std::vector<std::weak_ptr<std::atomic<bool>>> m_cancels;
};
