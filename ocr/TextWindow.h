#pragma once

#include "TextRecognizer.h"

#include <QDialog>
#include <QPoint>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// 识别文字: the text read from a picture, editable, to be copied. It reads on the recogniser's
// thread and shows how far it has got; Esc or 关闭 ends it, a reading under way included. While
// it is open the words it found are outlined on the document's picture when that is what it read.
class TextWindow : public QDialog {
    Q_OBJECT

public:
    // `origin`: where `picture` lies on the document's picture, when it is part of it.
    TextWindow(QWidget *parent, TextRecognizer &recognizer, const QImage &picture,
               std::optional<QPoint> origin);
    ~TextWindow() override;

    QString Text() const;
    bool IsReading() const { return m_reading; }
    // Selects the `index`th word in the text.
    void SelectWord(int index);

signals:
    // The words' boxes on the document's picture; none once the window has closed.
    void WordsFound(const QVector<QRect> &boxes);

protected:
    void done(int result) override;

private:
    void Show(const TextRecognizer::Result &result);
    void Copy(bool all);

    QPlainTextEdit *m_text;
    QProgressBar *m_progress;
    QLabel *m_status;
    QPushButton *m_copy;
    QPushButton *m_copyAll;
    std::optional<QPoint> m_origin;
    QVector<TextRecognizer::Word> m_words;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_reading = true;
};
