#include "CPravikDoc.h"

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "Redaction.h"
#include "platform/desktop/ClipboardKeeper.h"
#include "platform/framework/AfxMessageBox.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/ImageFile.h"
#include "platform/gdi/PixelKernels.h"
#include "res/ResourceData.h"
#include "view/CPravikView.h"

#include <QBuffer>
#include <QClipboard>
#include <QColorSpace>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <memory>
#include <new>

CPravikDoc::CPravikDoc()
{
    AfxGetApp()->m_pDoc = this;
    m_video.SetFileName(
        (AfxGetApp()->m_strAppDir + QStringLiteral("/CapVideo.req")).toLocal8Bit().constData());
    m_video.StartPlayback();
}

CPravikDoc::~CPravikDoc()
{
    ReleaseImage(TRUE);
    // Whatever outlives the document (a window of text read from it) finds none.
    if (AfxGetApp()->m_pDoc == this)
        AfxGetApp()->m_pDoc = nullptr;
}

void CPravikDoc::ReleaseImage(BOOL bAlsoFileImage)
{
    if (!m_bHasImage)
        return;
    SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteDC(m_hMemDC);
    DeleteObject(m_hBitmap);
    if (bAlsoFileImage) {
        m_image.Destroy();
        m_marks.clear();
    }
    m_bHasImage = FALSE;
    SetModifiedFlag(FALSE);
}

void CPravikDoc::InstallImage(HBITMAP bitmap, SIZE size)
{
    m_hBitmap = bitmap;
    m_sizeImage = size;
    m_hMemDC = CreateCompatibleDC(nullptr);
    m_hOldBitmap = SelectObject(m_hMemDC, m_hBitmap);
    m_bHasImage = TRUE;
    ++m_generation;
}

SIZE CPravikDoc::GetDocSize() const
{
    return {m_sizeImage.cx > 0 ? m_sizeImage.cx + 22 : 1,
            m_sizeImage.cy > 0 ? m_sizeImage.cy + 22 : 1};
}

void CPravikDoc::SetTitle(const QString &title)
{
    m_strTitle = title;
}

BOOL CPravikDoc::OnNewDocument()
{
    m_strPathName.clear();
    m_history.markClean();
    SetModifiedFlag(FALSE);
    SetTitle(ResourceData::string(AFX_IDS_UNTITLED));
    return TRUE;
}

BOOL CPravikDoc::SaveModified()
{
    if (!IsModified())
        return TRUE;
    const QString name = m_strPathName.isEmpty() ? m_strTitle : m_strPathName;
    switch (AfxMessageBox(QStringLiteral("Save changes to %1?").arg(name),
                          MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

namespace {

const char *const kOpenFilter =
    "图形文件|*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.PNG;*.TIF;*.TIFF|"
    "JPEG(*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|GIF(*.GIF)|*.GIF|PNG (*.PNG)|*.PNG|"
    "TIFF(*.TIF;*.TIFF)|*.TIF;*.TIFF|BMP(*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE||";

} // namespace

void CPravikDoc::OnFileOpen()
{
    const QString path =
        FileDialog::getOpenFileName(AfxGetApp()->m_pMainWnd, QString::fromUtf8(kOpenFilter));
    if (!path.isEmpty())
        OnOpenDocument(path);
}

void CPravikDoc::OnFileSave()
{
    if (!IsModified())
        return;
    const QString path = FileDialog::getSaveFileName(
        AfxGetApp()->m_pMainWnd, QString::fromUtf8(ImageFile::kSaveFilter), QStringLiteral("bmp"),
        QStringLiteral("*.bmp"));
    if (!path.isEmpty())
        OnSaveDocument(path);
}

void CPravikDoc::OnFileSaveAs()
{
    const QString path = FileDialog::getSaveFileName(AfxGetApp()->m_pMainWnd,
                                                     QString::fromUtf8(ImageFile::kSaveFilter),
                                                     QStringLiteral("bmp"), m_strPathName);
    if (!path.isEmpty())
        OnSaveDocument(path);
}

void CPravikDoc::CopyToClipboard()
{
    if (!m_bHasImage)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        AfxMessageBox(QStringLiteral("error in open clipboard"));
        return;
    }
    // The clipboard keeps pixels of its own: later transforms and captures leave them alone.
    ClipboardKeeper::copy(AfxGetApp()->ClipboardHelper(), Composed());
}

BOOL CPravikDoc::OnSaveDocument(const QString &path)
{
    const HRESULT result = ImageFile::save(Composed(), path);
    if (result != S_OK) {
        AfxMessageBox(ImageFile::failureMessage(result, path));
        return FALSE;
    }
    m_history.markClean();
    m_strPathName = path;
    SetModifiedFlag(FALSE);
    SetTitle(path);
    return TRUE;
}

BOOL CPravikDoc::DoFileSave()
{
    const QFileInfo target(m_strPathName);
    if (!m_strPathName.isEmpty() && target.isFile() && target.isWritable())
        return OnSaveDocument(m_strPathName);
    const QString path = FileDialog::getSaveFileName(
        AfxGetApp()->m_pMainWnd, QStringLiteral("All Files (*.*)|*.*||"), QString(), m_strTitle,
        QStringLiteral("Save As"));
    if (path.isEmpty() || !OnSaveDocument(path))
        return FALSE;
    // The framework titles what it saved by the file's name.
    SetTitle(QFileInfo(path).fileName());
    return TRUE;
}

CPravikDoc::ReadResult CPravikDoc::Decode(QIODevice &source, QImage &image, QSize *size)
{
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    const QSize told = reader.size();
    if (size)
        *size = told;
    if (told.isValid() && qint64(told.width()) * told.height() > Bitmap::kMaxPixels)
        return ReadResult::TooLarge;
    // Qt's own default (128 MB) would refuse valid pictures the bitmaps can hold; the decoder
    // may hold four bytes a pixel.
    reader.setAllocationLimit(int(Bitmap::kMaxPixels * 4 >> 20));
    image = reader.read();
    // The picture is taken as the pixels it holds; a file's colour-space tag goes no further.
    // Cleared while the decoded image is ours alone, so that no copy is made for it.
    image.setColorSpace(QColorSpace());
    // Nor what the file said besides (comments, dates): no encoder is to write it again, and
    // a copy of the pixels is the only way to drop it.
    if (!image.textKeys().isEmpty())
        image = ImageFile::pixelsOnly(image).copy();
    if (image.isNull()) {
        // A picture that fits the limit but whose pixels could not be had is a matter of memory,
        // not of a damaged file.
        if (told.isValid() && QImage(told, QImage::Format_RGB32).isNull())
            return ReadResult::OutOfMemory;
        return ReadResult::NotAnImage;
    }
    if (size)
        *size = image.size();
    if (qint64(image.width()) * image.height() > Bitmap::kMaxPixels)
        return ReadResult::TooLarge;
    return ReadResult::Read;
}

QString CPravikDoc::ReadFailure(ReadResult result, QSize size)
{
    switch (result) {
    case ReadResult::TooLarge:
        return QStringLiteral("a picture of %1 x %2 pixels; pictures of up to %3 pixels can be "
                              "opened")
            .arg(size.width())
            .arg(size.height())
            .arg(QLocale(QLocale::English).toString(Bitmap::kMaxPixels));
    case ReadResult::OutOfMemory:
        return QStringLiteral("a picture of %1 x %2 pixels, more than there is memory for now")
            .arg(size.width())
            .arg(size.height());
    default:
        return QStringLiteral("not a picture (BMP, JPEG, GIF, PNG or TIFF), or a damaged one");
    }
}

CPravikDoc::ReadResult CPravikDoc::ReadImage(QIODevice &source, QSize *size)
{
    // Decoded before anything is released: what is no picture loses nothing.
    QImage image;
    if (const ReadResult failed = Decode(source, image, size); failed != ReadResult::Read)
        return failed;
    HBITMAP decoded = Bitmap::fromImage(image, Bitmap::Kind::DibSection);
    HBITMAP working =
        decoded ? CopyImage(decoded, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION) : nullptr;
    if (!working) {
        DeleteObject(decoded);
        return ReadResult::OutOfMemory;
    }
    ReleaseImage(TRUE);
    m_image.Attach(decoded);
    InstallImage(working, {decoded->width(), decoded->height()});
    return ReadResult::Read;
}

BOOL CPravikDoc::OnOpenDocument(const QString &path)
{
    m_strOpenFailure.clear();
    // Says why in a box, and keeps the cause in a few words for whoever asked from outside.
    auto fail = [this, &path](const QString &box, const QString &cause) {
        AfxMessageBox(box.arg(path), MB_ICONEXCLAMATION);
        m_strOpenFailure = cause;
        return FALSE;
    };
    QByteArray bytes;
    if (const std::optional<ImageFile::Refusal> refused = ImageFile::read(path, bytes))
        return fail(refused->box, refused->cause);
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const QImage before = Picture();
    const std::vector<Mark> marks = m_marks;
    QSize size;
    switch (const ReadResult read = ReadImage(file, &size)) {
    case ReadResult::Read:
        break;
    case ReadResult::NotAnImage:
        return fail(QStringLiteral("%1 cannot be opened as an image."), ReadFailure(read, size));
    default:
        return fail(QStringLiteral("%1 is ") + ReadFailure(read, size) + QLatin1Char('.'),
                    ReadFailure(read, size));
    }
    // Opening is a step too: a picture opened over an unsaved one is not lost.
    RecordReplacement(before, marks);
    m_history.markClean();
    m_strPathName = path;
    SetModifiedFlag(FALSE);
    SetTitle(path);
    return TRUE;
}

BOOL CPravikDoc::Transform(SIZE size, const POINT (&corners)[3])
{
    CPravikView *view = AfxGetApp()->m_pView;
    HDC memory = CreateCompatibleDC(nullptr);
    HDC screen = view->GetDC();
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
    view->ReleaseDC(screen);
    if (!bitmap) {
        // Too large to hold: the picture stays as it was.
        DeleteDC(memory);
        return FALSE;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    PlgBlt(memory, corners, m_hMemDC, 0, 0, m_sizeImage.cx, m_sizeImage.cy, nullptr, 0, 0);
    SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteDC(m_hMemDC);
    DeleteObject(m_hBitmap);
    m_hMemDC = memory;
    m_hBitmap = bitmap;
    m_hOldBitmap = old;
    m_sizeImage = size;
    ++m_generation;
    m_image.Destroy();
    m_image.Attach(CopyImage(m_hBitmap, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG));
    // A changed picture is an unsaved one: Save and the close prompt must know.
    SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CPravikDoc::Apply(Turn turn)
{
    const LONG w = m_sizeImage.cx, h = m_sizeImage.cy;
    switch (turn) {
    case Turn::Left:
        return Transform({h, w}, {{0, w}, {0, 0}, {h, w}});
    case Turn::Right:
        return Transform({h, w}, {{h, 0}, {h, w}, {0, 0}});
    case Turn::Vertical:
        return Transform({w, h}, {{0, h}, {w, h}, {0, 0}});
    case Turn::Horizontal:
        return Transform({w, h}, {{w, 0}, {0, 0}, {w, h}});
    }
    return FALSE;
}

BOOL CPravikDoc::Record(Turn turn)
{
    if (!m_marks.empty()) {
        // The marks are drawn into the pixels, then the picture turns: one step, which keeps
        // the picture and its marks from before.
        const QImage before = Picture();
        const std::vector<Mark> marks = m_marks;
        if (!DrawMarksIn())
            return FALSE;
        if (!Apply(turn)) {
            SetPicture(before, marks);
            return FALSE;
        }
        RecordReplacement(before, marks);
        return TRUE;
    }
    if (!Apply(turn))
        return FALSE;
    // Each turn is undone by its opposite: the history keeps no pixels for it.
    const Turn opposite = turn == Turn::Left    ? Turn::Right
                          : turn == Turn::Right ? Turn::Left
                                                : turn;
    m_history.push({[this, opposite] { return bool(Apply(opposite)); },
                    [this, turn] { return bool(Apply(turn)); }, 0});
    return TRUE;
}

BOOL CPravikDoc::RotateLeft()
{
    return Record(Turn::Left);
}

BOOL CPravikDoc::RotateRight()
{
    return Record(Turn::Right);
}

BOOL CPravikDoc::FlipVertical()
{
    return Record(Turn::Vertical);
}

BOOL CPravikDoc::FlipHorizontal()
{
    return Record(Turn::Horizontal);
}

QImage CPravikDoc::Picture() const
{
    const HBITMAP picture = m_image;
    return m_bHasImage && picture ? picture->image() : QImage();
}

BOOL CPravikDoc::SetPicture(const QImage &picture, std::vector<Mark> marks)
{
    if (picture.isNull()) {
        ReleaseImage(TRUE);
        return TRUE;
    }
    // Both bitmaps are had before anything is let go: without memory, nothing is lost.
    HBITMAP bitmap = Bitmap::fromImage(picture, Bitmap::Kind::DibSection);
    HBITMAP file = bitmap ? CopyImage(bitmap, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG) : nullptr;
    if (!file) {
        if (bitmap)
            DeleteObject(bitmap);
        return FALSE;
    }
    ReleaseImage(TRUE);
    InstallImage(bitmap, {picture.width(), picture.height()});
    m_image.Attach(file);
    m_marks = std::move(marks);
    return TRUE;
}

void CPravikDoc::RecordReplacement(const QImage &before, const std::vector<Mark> &marksBefore)
{
    if (before.isNull()) {
        // Nothing to go back to: the history starts with this picture.
        m_history.clear();
        return;
    }
    const QImage after = Picture();
    const std::vector<Mark> marksAfter = m_marks;
    // The pictures are shared with whatever holds them, but counted whole: the bound holds.
    m_history.push({[this, before, marksBefore] { return bool(SetPicture(before, marksBefore)); },
                    [this, after, marksAfter] { return bool(SetPicture(after, marksAfter)); },
                    before.sizeInBytes() + after.sizeInBytes()});
}

QImage CPravikDoc::Composed() const
{
    QImage picture = Picture();
    if (m_marks.empty() || picture.isNull())
        return picture;
    picture = picture.copy();
    QPainter painter(&picture);
    int number = 0;
    for (const Mark &mark : m_marks)
        mark.paint(painter, mark.kind == Mark::Kind::Number ? ++number : 0);
    return picture;
}

BOOL CPravikDoc::DrawMarksIn()
{
    if (m_marks.empty() || !m_bHasImage)
        return TRUE;
    const QImage composed = Composed();
    return !composed.isNull() && SetPicture(composed, {});
}

void CPravikDoc::RecordMarks(const std::vector<Mark> &before)
{
    const std::vector<Mark> after = m_marks;
    qsizetype bytes = 0;
    for (const std::vector<Mark> *marks : {&before, &after})
        for (const Mark &mark : *marks)
            bytes += qsizetype(sizeof(Mark)) + mark.image.sizeInBytes();
    m_history.push({[this, before] {
                        m_marks = before;
                        return true;
                    },
                    [this, after] {
                        m_marks = after;
                        return true;
                    },
                    bytes});
    SetModifiedFlag(TRUE);
}

BOOL CPravikDoc::Redact(const QRect &area, int block)
{
    const QRect hidden = area & QRect(0, 0, m_sizeImage.cx, m_sizeImage.cy);
    if (!m_bHasImage || hidden.isEmpty())
        return FALSE;
    const QImage kept = Picture().copy(hidden);
    // The pixels change under the marks, which stay as they are.
    auto hide = [this, hidden, block] {
        QImage picture = Picture().copy();
        if (picture.isNull())
            return false;
        if (block > 0)
            Redaction::pixelate(picture, hidden, block);
        else
            Redaction::cover(picture, hidden, qRgb(0, 0, 0));
        return bool(SetPicture(picture, m_marks));
    };
    if (kept.isNull() || !hide())
        return FALSE;
    m_history.push({[this, kept, hidden] {
                        QImage picture = Picture().copy();
                        if (picture.isNull())
                            return false;
                        PixelKernels::copyRect(picture, hidden.topLeft(), kept, kept.rect());
                        return bool(SetPicture(picture, m_marks));
                    },
                    hide, kept.sizeInBytes()});
    SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CPravikDoc::Crop(const QRect &area)
{
    const QRect kept = area & QRect(0, 0, m_sizeImage.cx, m_sizeImage.cy);
    if (!m_bHasImage || kept.isEmpty())
        return FALSE;
    const QImage before = Picture();
    const std::vector<Mark> marks = m_marks;
    // The marks move with the picture; those wholly outside what is kept go with the rest. One
    // that reaches into it stays whole, drawn to the picture's edge.
    std::vector<Mark> moved;
    for (Mark mark : marks)
        if (mark.bounds().intersects(QRectF(kept))) {
            mark.moveBy(-QPointF(kept.topLeft()));
            moved.push_back(std::move(mark));
        }
    const QImage cropped = before.copy(kept);
    if (cropped.isNull() || !SetPicture(cropped, std::move(moved)))
        return FALSE;
    RecordReplacement(before, marks);
    SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CPravikDoc::Undo()
{
    const bool undone = m_history.undo();
    SetModifiedFlag(!m_history.isClean());
    return undone;
}

BOOL CPravikDoc::Redo()
{
    const bool redone = m_history.redo();
    SetModifiedFlag(!m_history.isClean());
    return redone;
}

BOOL CPravikDoc::ResizeImage(int cx, int cy)
{
    // The marks are drawn in first, within the same step.
    const QImage before = Picture();
    const std::vector<Mark> marks = m_marks;
    // A resize that fails leaves the picture and its marks as they were.
    auto restore = [&] {
        if (!marks.empty())
            SetPicture(before, marks);
        return FALSE;
    };
    auto fail = [&] {
        restore();
        AfxMessageBox(QStringLiteral("error on resize"));
        return FALSE;
    };
    if (!DrawMarksIn())
        return fail();
    BITMAPINFO *info = BuildBitmapInfo(m_hBitmap);
    if (!info)
        return restore();
    const std::unique_ptr<BITMAPINFO, decltype(&LocalFree)> header(info, &LocalFree);
    std::unique_ptr<unsigned char[]> rows(
        new (std::nothrow) unsigned char[info->bmiHeader.biSizeImage]);
    if (!rows || GetDIBits(m_hMemDC, m_hBitmap, 0, UINT(m_sizeImage.cy), rows.get(), info,
                           DIB_RGB_COLORS) != m_sizeImage.cy)
        return fail();
    CPravikView *view = AfxGetApp()->m_pView;
    HDC screen = view->GetDC();
    HBITMAP bitmap = CreateCompatibleBitmap(screen, cx, cy);
    view->ReleaseDC(screen);
    if (!bitmap)
        return fail();
    // The memory context stays; only its bitmap is replaced.
    SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteObject(m_hBitmap);
    m_hBitmap = bitmap;
    m_hOldBitmap = SelectObject(m_hMemDC, m_hBitmap);
    DrawDibRealize(AfxGetApp()->m_hDrawDib, m_hMemDC, TRUE);
    DrawDibDraw(AfxGetApp()->m_hDrawDib, m_hMemDC, 0, 0, cx, cy, &info->bmiHeader, rows.get(), 0, 0,
                m_sizeImage.cx, m_sizeImage.cy, DDF_BACKGROUNDPAL);
    m_sizeImage = {cx, cy};
    ++m_generation;
    m_image.Destroy();
    m_image.Attach(CopyImage(m_hBitmap, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG));
    RecordReplacement(before, marks);
    SetModifiedFlag(TRUE);
    return TRUE;
}

BITMAPINFO *BuildBitmapInfo(HBITMAP bitmap)
{
    BITMAP bm;
    if (!GetObject(bitmap, sizeof bm, &bm)) {
        AfxMessageBox(QStringLiteral("GetObject error"));
        return nullptr;
    }
    return BuildBitmapInfo(bm);
}

BITMAPINFO *BuildBitmapInfo(const BITMAP &bm)
{
    const WORD product = WORD(bm.bmPlanes * bm.bmBitsPixel);
    const int bits = product == 1    ? 1
                     : product <= 4  ? 4
                     : product <= 8  ? 8
                     : product <= 16 ? 16
                     : product <= 24 ? 24
                                     : 32;
    const std::size_t colours = bits < 24 ? std::size_t(1) << bits : 0;
    auto *info = static_cast<BITMAPINFO *>(
        LocalAlloc(LPTR, sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD)));
    if (!info)
        return nullptr;
    BITMAPINFOHEADER &h = info->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = bm.bmWidth;
    h.biHeight = bm.bmHeight;
    h.biPlanes = bm.bmPlanes;
    h.biBitCount = bm.bmBitsPixel;
    h.biCompression = BI_RGB;
    // Rows padded to whole 32-bit words, counted with the normalised bits per pixel.
    h.biSizeImage = DWORD((qint64(bits) * bm.bmWidth + 31) / 32 * 4 * bm.bmHeight);
    h.biClrUsed = DWORD(colours);
    return info;
}
