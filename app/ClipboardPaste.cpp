/*
 * Pastes the clipboard's picture without blocking on the program that holds it. ask() raises
 * m_bAsked and asks the offer to fetch, and the offer's arrived signal runs Paste, which acts only
 * when that flag was up. Paste takes the offer's image as it came, or decodes the raw bytes
 * through PastedPicture, which also reads file lists. It then hands the picture to the view's
 * editor at the view's visible corner. The offer's changed signal keeps the frame's commands in
 * step with canPaste().
 */
#include "ClipboardPaste.h"

#include "CMainFrame.h"
#include "CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/desktop/ClipboardOffer.h"
#include "platform/desktop/Desktop.h"
#include "platform/framework/ImageFile.h"
#include "platform/gdi/Bitmap.h"
#include "view/CPravikView.h"

#include <QBuffer>
#include <QStatusBar>
#include <QUrl>
#include <optional>
#include <utility>

namespace {

// Said while the program holding the clipboard has not yet given the picture Paste asked for.
const char kWaitingForPaste[] = "正在等待剪贴板中的图片…";

} // namespace

ClipboardPaste::ClipboardPaste(CMainFrame *frame)
    : QObject(frame), m_frame(frame), m_offer(Desktop::instance().clipboardOffer(this))
{
    connect(m_offer, &ClipboardOffer::changed, frame, &CMainFrame::UpdateCommandUI);
    // Paste drops any arrival that ask() did not request, so the offer may signal at other times
    // without pasting anything.
    connect(m_offer, &ClipboardOffer::arrived, this, &ClipboardPaste::Paste);
}

bool ClipboardPaste::canPaste() const
{
    return m_offer->hasPicture();
}

void ClipboardPaste::ask()
{
    // Pasted when the clipboard has given it: at once, or once its holder has answered.
    m_bAsked = true;
    m_offer->fetch();
    // The flag is raised before fetch() because fetch() may deliver at once. In that case Paste
    // has already run and cleared the flag, so the waiting notice is shown only for an answer
    // still to come.
    if (m_bAsked)
        m_frame->ShowNotice(QString::fromUtf8(kWaitingForPaste));
}

void ClipboardPaste::Paste(const QByteArray &data, const QString &type, QImage picture)
{
    // Clears the request whatever happens next, so one ask() yields at most one paste attempt. A
    // refused or failed paste needs a new ask().
    if (!std::exchange(m_bAsked, false))
        return;
    if (m_frame->Flow().selecting()) {
        m_frame->ShowNotice(QStringLiteral("未粘贴：正在选择区域"));
        return;
    }
    QString why;
    // The offer may hand over an already decoded image; only when it did not are the bytes decoded
    // here.
    if (picture.isNull())
        picture = PastedPicture(data, type, why);
    if (picture.isNull()) {
        m_frame->ShowNotice(why);
        return;
    }
    // Where the view shows the picture's corner.
    CPravikView *view = AfxGetApp()->m_pView;
    view->GetEditor().Paste(*AfxGetApp()->m_pDoc, picture, view->VisibleCorner());
    view->Invalidate();
    // Clears the waiting notice only if it is still the message shown, so a message posted
    // meanwhile stays.
    if (m_frame->statusBar()->currentMessage() == QString::fromUtf8(kWaitingForPaste))
        m_frame->statusBar()->clearMessage();
    m_frame->UpdateCommandUI();
}

QImage ClipboardPaste::PastedPicture(const QByteArray &data, const QString &type, QString &why)
{
    if (data.isEmpty()) {
        why = QStringLiteral("未能粘贴：剪贴板没有给出图片");
        return {};
    }
    // What went wrong with the first of them, said where none could be read.
    const auto failure = [&why](CPravikDoc::ReadResult read, QSize size, const QString &what) {
        // Keeps the first failure only. With several listed files, the reason given is the first
        // file's.
        if (!why.isEmpty())
            return;
        switch (read) {
        case CPravikDoc::ReadResult::TooLarge:
            why = QStringLiteral("未能粘贴：%1是 %2 x %3 像素的图片，太大了（最多 %4 像素）")
                      .arg(what)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(Bitmap::kMaxPixels);
            break;
        case CPravikDoc::ReadResult::OutOfMemory:
            why = QStringLiteral("未能粘贴：%1是 %2 x %3 像素的图片，内存不足")
                      .arg(what)
                      .arg(size.width())
                      .arg(size.height());
            break;
        default:
            why = QStringLiteral("未能粘贴：%1无法解码（不是 BMP、JPEG、GIF、PNG 或 TIFF "
                                 "图片，或已损坏）")
                      .arg(what);
        }
    };
    QImage picture;
    QSize size;
    // Any type other than a file list is taken as the picture's own bytes.
    if (type != QLatin1String("text/uri-list")) {
        QBuffer bytes;
        bytes.setData(data);
        bytes.open(QIODevice::ReadOnly);
        const CPravikDoc::ReadResult read = CPravikDoc::Decode(bytes, picture, &size);
        if (read != CPravikDoc::ReadResult::Read)
            failure(read, size, QStringLiteral("剪贴板中的图片"));
        return read == CPravikDoc::ReadResult::Read ? picture : QImage();
    }
    // A file manager's copied files: the first picture among them.
    for (const QByteArray &line : data.split('\n')) {
        const QUrl url(QString::fromUtf8(line.trimmed()));
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Read with a bound: a file that never gives its bytes (a hung mount) freezes nothing.
        QByteArray bytes;
        if (const std::optional<ImageFile::Refusal> refusal = ImageFile::read(path, bytes)) {
            if (why.isEmpty())
                why = QStringLiteral("未能粘贴：%1：%2").arg(path, refusal->cause);
            continue;
        }
        QBuffer file(&bytes);
        file.open(QIODevice::ReadOnly);
        const CPravikDoc::ReadResult read = CPravikDoc::Decode(file, picture, &size);
        // The first file that decodes wins, and later files are not read.
        if (read == CPravikDoc::ReadResult::Read)
            return picture;
        failure(read, size, path + QStringLiteral(" "));
    }
    // Reached with an empty reason only when no line named a local file, for example a list of
    // remote URLs.
    if (why.isEmpty())
        why = QStringLiteral("未能粘贴：剪贴板中的文件无法读取");
    return {};
}
