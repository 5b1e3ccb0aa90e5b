#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

// What the clipboard offers to paste, told without waiting for the program that holds it: Paste's
// enable rule asks at every update of the commands, and a holder that has stopped must not stop
// us. The offered types are asked when the clipboard changes and the content when it is pasted;
// the answers come as signals. Qt's clipboard serves where it knows the types without asking the
// holder (a Wayland offer carries them; our own copy is at hand); on X11 each question to another
// program is a round trip, asked there through events (X11ClipboardOffer).
class ClipboardOffer : public QObject {
    Q_OBJECT

public:
    explicit ClipboardOffer(QObject *parent);

    // Whether a picture, or a picture file by its name, was offered when last told.
    bool hasPicture() const { return m_hasPicture; }
    // Asks what the clipboard offers (done by itself whenever the clipboard changes); `changed`
    // answers, at once or once the holder has said.
    virtual void ask();
    // Asks for what is offered; `arrived` answers, at once or once the holder has given it.
    virtual void fetch();

    // The best type to ask for among `types`: a picture's MIME type Qt reads (PNG first), else
    // a file list ("text/uri-list"); empty for none.
    static QString pasteType(const QStringList &types);
    // Whether the file list `uris` names a local picture file (by its name: nothing is read).
    static bool namesPicture(const QByteArray &uris);

signals:
    // hasPicture() may have changed.
    void changed();
    // The bytes of the type asked for (a picture's, or a file list); or, for a picture copied
    // by this program, the picture itself.
    void arrived(const QByteArray &data, const QString &type, const QImage &picture);

protected:
    void tell(bool hasPicture);

private:
    bool m_hasPicture = false;
};
