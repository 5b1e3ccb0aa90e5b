#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

class CMainFrame;
class ClipboardOffer;

// 粘贴: the clipboard's picture, asked for without waiting for the program holding the clipboard
// and pasted when it arrives: into an empty window as the picture, else as a mark at the view's
// corner. Why nothing was pasted is said in the frame's status bar.
class ClipboardPaste : public QObject {
    Q_OBJECT

public:
    // The frame's commands are brought up to date whenever what the clipboard offers changes.
    explicit ClipboardPaste(CMainFrame *frame);

    // Whether the clipboard offered a picture when last told.
    bool canPaste() const;
    // Asks the clipboard for its picture: pasted at once, or once its holder has given it.
    void ask();

private:
    // Pastes what the clipboard gave (see ClipboardOffer::arrived) when ask() asked for it;
    // says in the status bar why nothing was pasted.
    void Paste(const QByteArray &data, const QString &type, QImage picture);
    // The picture in `data` of `type` (a picture, or a file list naming picture files); null
    // with the reason in `why`.
    static QImage PastedPicture(const QByteArray &data, const QString &type, QString &why);

    CMainFrame *m_frame;
    ClipboardOffer *m_offer;
    // Paste asked the clipboard for its picture, which has not come yet.
    bool m_bAsked = false;
};
