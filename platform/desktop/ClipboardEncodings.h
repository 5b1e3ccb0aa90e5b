#pragma once

#include <QByteArray>
#include <QImage>

// A picture's encodings as the clipboard helper serves them (image/png, image/bmp), each made the
// first time a program asks for it, so that taking the clipboard costs nothing whatever the
// picture.
class ClipboardEncodings {
public:
    enum class Format { Png, Bmp };

    explicit ClipboardEncodings(const QImage &picture = QImage()) : m_picture(picture) {}

    // Empty when it cannot be made.
    const QByteArray &get(Format format);

private:
    QImage m_picture;
    QByteArray m_png, m_bmp;
};
