#include "CPravikView.h"

#include "OutputCover.h"

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "editor/TypingField.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/WinUser.h"
#include "platform/framework/PngWriter.h"
#include "platform/gdi/PixelKernels.h"
#include "platform/gdi/WindowDC.h"
#include "res/ResourceData.h"

#include <QBuffer>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

// The capture-mode cursor: a small black target sight on a transparent 32 x 32 cursor. A
// picture rather than a bitmap and mask: Qt's Wayland platform cannot show bitmap cursors.
QCursor targetCursor()
{
    QImage shape(32, 32, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    for (const QPoint &p : ResourceData::targetCursorPixels())
        shape.setPixel(p, qRgb(0, 0, 0));
    const QPoint hotSpot = ResourceData::targetCursorHotSpot();
    return QCursor(QPixmap::fromImage(shape), hotSpot.x(), hotSpot.y());
}

} // namespace

CPravikView::CPravikView() : m_selection(this), m_targetCursor(targetCursor())
{
    AfxGetApp()->m_pView = this;
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { PageByTenth(horizontalScrollBar(), action, m_total.cx); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { PageByTenth(verticalScrollBar(), action, m_total.cy); });
}

CPravikView::~CPravikView()
{
    qDeleteAll(m_covers);
    if (AfxGetApp()->m_pView == this)
        AfxGetApp()->m_pView = nullptr;
}

CPravikDoc *CPravikView::GetDocument() const
{
    return AfxGetApp()->m_pDoc;
}

CMainFrame *CPravikView::Frame() const
{
    return AfxGetApp()->m_pMainWnd;
}

bool CPravikView::CaptureMode() const
{
    return Frame() && Frame()->Flow().selecting();
}

QPoint CPravikView::ToDevice(QPointF viewportPosition) const
{
    const qreal ratio = viewport()->devicePixelRatioF();
    return QPoint(int(std::floor(viewportPosition.x() * ratio)),
                  int(std::floor(viewportPosition.y() * ratio)));
}

POINT CPravikView::CursorClientPos() const
{
    // In capture mode the view covers the screen from its corner, so the pointer's screen
    // position is the client position, in whole screen pixels even on a scaled screen (where
    // Qt's logical positions are rounded to whole logical pixels).
    POINT p;
    if (CaptureMode() && GetCursorPos(&p))
        return p;
    const QPoint local = ToDevice(viewport()->mapFromGlobal(QCursor::pos()));
    return {local.x(), local.y()};
}

HDC CPravikView::GetDC()
{
    return new WindowDC(
        &m_surface, [this](const QRect &area) { SurfaceChanged(area); }, std::nullopt,
        viewport()->devicePixelRatioF());
}

void CPravikView::ReleaseDC(HDC dc)
{
    delete dc;
}

void CPravikView::SurfaceChanged(const QRect &device)
{
    viewport()->update(Shown().shown(device));
    for (OutputCover *cover : m_covers)
        cover->SurfaceChanged(device);
}

QRect CPravikView::ShowOverPanel(QWidget *panel, QPoint at)
{
    SurfaceChanged(std::exchange(m_overlayArea, QRect()));
    m_overlay = QImage();
    if (!panel || !m_capturePart)
        return {};
    // At the surface's own scale, as a window of its size would show on the covered output.
    const qreal scale = m_capturePart->scale();
    m_overlay = QImage(panel->size() * scale, QImage::Format_ARGB32_Premultiplied);
    m_overlay.setDevicePixelRatio(scale);
    m_overlay.fill(Qt::transparent);
    panel->render(&m_overlay);
    m_overlayArea = QRect(at, m_overlay.size());
    SurfaceChanged(m_overlayArea);
    return m_overlayArea;
}

SurfacePart CPravikView::Shown() const
{
    return m_capturePart ? *m_capturePart
                         : SurfacePart(QPoint(0, 0), viewport()->devicePixelRatioF());
}

void CPravikView::FitSurface()
{
    const QSize size = m_capturePart ? Desktop::instance().screenRect().size()
                                     : viewport()->size() * viewport()->devicePixelRatioF();
    if (size != m_surface.size()) {
        m_surface = QImage(size, QImage::Format_RGB32);
        m_surface.fill(QColor(100, 100, 100));
    }
}

void CPravikView::Invalidate()
{
    // The whole surface is erased and drawn anew before the next paint.
    m_bInvalid = TRUE;
    viewport()->update();
}

void CPravikView::OnNcCalcSize()
{
    const bool capture = CaptureMode();
    setFrameShape(capture ? QFrame::NoFrame : QFrame::StyledPanel);
    setHorizontalScrollBarPolicy(capture ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(capture ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    for (OutputCover *cover : std::exchange(m_covers, {})) {
        // Not at once: the cover may be handing on the click that ended capture mode.
        cover->hide();
        cover->deleteLater();
    }
    ShowOverPanel(nullptr, {});
    m_capturePart.reset();
    if (capture) {
        viewport()->setCursor(m_targetCursor);
        setFocus();
        // The surface is the whole desktop in screen pixels; this window shows the first part of
        // it, a window of its own each other part.
        const std::vector<Desktop::CoverPart> parts = Desktop::instance().coverParts();
        const Desktop::CoverPart &first = parts.front();
        m_capturePart = SurfacePart(first.pixels, first.screen, viewport()->devicePixelRatioF());
        for (auto part = parts.begin() + 1; part != parts.end(); ++part)
            m_covers.push_back(new OutputCover(this, part->screen, part->pixels));
    } else {
        viewport()->setCursor(m_editor.Tool() == ID_MARK_SELECT ? Qt::ArrowCursor
                                                                : Qt::CrossCursor);
    }
    FitSurface();
    Invalidate();
}

void CPravikView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    FitSurface();
    SetScrollSizes(m_total);
    Invalidate();
}

void CPravikView::showEvent(QShowEvent *event)
{
    // A window that comes back on the screen is drawn anew.
    QAbstractScrollArea::showEvent(event);
    Invalidate();
}

void CPravikView::scrollContentsBy(int, int)
{
    Invalidate();
}

void CPravikView::SetScrollSizes(SIZE total)
{
    m_total = total;
    // The thumb shows how much of the picture is visible; paging (below) and the line step go
    // by a tenth of the total and a tenth of that, as the framework's defaults do.
    auto apply = [](QScrollBar *bar, int totalSize, int visible) {
        bar->setRange(0, std::max(0, totalSize - visible));
        bar->setPageStep(std::max(1, visible));
        bar->setSingleStep(std::max(1, totalSize / 100));
    };
    apply(horizontalScrollBar(), total.cx, m_surface.width());
    apply(verticalScrollBar(), total.cy, m_surface.height());
}

void CPravikView::PageByTenth(QScrollBar *bar, int action, LONG total)
{
    // The slider has already moved by the visible size; a page is a tenth of the total instead.
    const int page = std::max(1, int(total / 10));
    if (action == QAbstractSlider::SliderPageStepAdd)
        bar->setSliderPosition(bar->value() + page);
    else if (action == QAbstractSlider::SliderPageStepSub)
        bar->setSliderPosition(bar->value() - page);
}

void CPravikView::RenderInvalid()
{
    if (!m_bInvalid && m_dirty.isEmpty())
        return;
    const QRegion area = m_bInvalid ? QRegion(m_surface.rect()) : m_dirty & m_surface.rect();
    const bool whole = m_bInvalid;
    m_bInvalid = FALSE;
    m_dirty = QRegion();
    if (m_surface.isNull() || area.isEmpty())
        return;
    CPravikDoc *doc = GetDocument();
    // Where the picture lies on the surface, inside its red frame.
    const QRect picture =
        doc && doc->m_bHasImage && !CaptureMode()
            ? QRect(PictureOrigin(), QSize(doc->m_sizeImage.cx, doc->m_sizeImage.cy))
            : QRect();
    for (const QRect &part : area) {
        if (!whole && picture.adjusted(1, 1, -1, -1).contains(part)) {
            // A part of the picture alone (marks being drawn over it): its pixels, copied.
            PixelKernels::copyRect(m_surface, part.topLeft(), doc->m_hBitmap->image(),
                                   part.translated(-picture.topLeft()));
            SurfaceChanged(part);
            continue;
        }
        WindowDC dc(
            &m_surface, [this](const QRect &changed) { SurfaceChanged(changed); }, part,
            viewport()->devicePixelRatioF());
        if (!CaptureMode())
            SetViewportOrgEx(&dc, -horizontalScrollBar()->value(), -verticalScrollBar()->value(),
                             nullptr);
        OnEraseBkgnd(&dc);
        OnDraw(&dc);
    }
    PaintMarks(area);
}

void CPravikView::InvalidatePicture(const QVector<QRectF> &areas)
{
    for (const QRectF &area : areas) {
        const QRect device = area.translated(PictureOrigin()).toAlignedRect() & m_surface.rect();
        if (device.isEmpty())
            continue;
        m_dirty |= device;
        SurfaceChanged(device);
    }
}

void CPravikView::paintEvent(QPaintEvent *event)
{
    RenderInvalid();
    // Only the areas that changed: a crosshair's two strips are not the whole screen.
    QPainter painter(viewport());
    Shown().paint(painter, m_surface, event->region(), m_overlay, m_overlayArea);
}

BOOL CPravikView::OnEraseBkgnd(HDC dc)
{
    HBRUSH brush = CreateSolidBrush(RGB(100, 100, 100));
    HBRUSH old = SelectObject(dc, brush);
    RECT box;
    GetClipBox(dc, &box);
    PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(brush);
    return TRUE;
}

void CPravikView::OnDraw(HDC dc)
{
    CPravikDoc *doc = GetDocument();
    if (!doc || !doc->m_bHasImage)
        return;
    const bool capture = CaptureMode();
    const int w = capture ? m_surface.width() : doc->m_image.GetWidth();
    const int h = capture ? m_surface.height() : doc->m_image.GetHeight();
    const int at = capture ? 0 : 10;
    BitBlt(dc, at, at, w, h, doc->m_hMemDC, 0, 0, SRCCOPY);
    if (capture) {
        m_selection.Draw(dc, CursorClientPos());
        SetScrollSizes({1, 1});
        return;
    }
    // The red frame: its top and left lines run over the picture's first row and column.
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN old = SelectObject(dc, red);
    const LONG cx = doc->m_sizeImage.cx, cy = doc->m_sizeImage.cy;
    const POINT frame[5] = {{10, 10}, {cx + 11, 10}, {cx + 11, cy + 11}, {10, cy + 11}, {10, 10}};
    Polyline(dc, frame, 5);
    SelectObject(dc, old);
    DeleteObject(red);
    Frame()->SetSizePaneText(SizeText(w, h));
    SetScrollSizes(doc->GetDocSize());
}

QString CPravikView::SizeText(int width, int height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

QPoint CPravikView::EventPosition(const QMouseEvent *event) const
{
    if (CaptureMode()) {
        const POINT p = CursorClientPos();
        return QPoint(p.x, p.y);
    }
    return ToDevice(event->position());
}

void CPravikView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = EventPosition(event);
    if (!CaptureMode()) {
        if (event->buttons() & Qt::LeftButton) {
            // What the move covered before and covers now is drawn anew, no more.
            CPravikDoc *doc = GetDocument();
            const QVector<QRectF> before = m_editor.Damage(*doc);
            m_editor.Move(*doc, PicturePoint(p), event->modifiers() & Qt::ShiftModifier);
            InvalidatePicture(before + m_editor.Damage(*doc));
        } else if (m_editor.Tool() == ID_MARK_SELECT) {
            // Over a handle the pointer says which way it resizes.
            static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                     Qt::SizeBDiagCursor, Qt::SizeHorCursor};
            const std::optional<int> handle = m_editor.HandleAt(*GetDocument(), PicturePoint(p));
            viewport()->setCursor(handle ? shapes[*handle % 4] : Qt::ArrowCursor);
        }
        return;
    }
    m_selection.OnMouseMove({p.x(), p.y()});
}

QPoint CPravikView::PictureOrigin() const
{
    return QPoint(10 - horizontalScrollBar()->value(), 10 - verticalScrollBar()->value());
}

QPointF CPravikView::PicturePoint(QPoint client) const
{
    const SIZE size = GetDocument()->m_sizeImage;
    const QPoint at = client - PictureOrigin();
    return QPointF(std::clamp(at.x(), 0, int(std::max<LONG>(size.cx, 1)) - 1),
                   std::clamp(at.y(), 0, int(std::max<LONG>(size.cy, 1)) - 1));
}

void CPravikView::SetTool(UINT tool)
{
    FinishTyping();
    m_editor.SetTool(tool);
    viewport()->setCursor(tool == ID_MARK_SELECT ? Qt::ArrowCursor : Qt::CrossCursor);
    Invalidate();
}

QPointF CPravikView::VisibleCorner() const
{
    return PicturePoint(QPoint(0, 0));
}

void CPravikView::dragEnterEvent(QDragEnterEvent *event)
{
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile() && !CaptureMode()) {
            event->acceptProposedAction();
            return;
        }
}

void CPravikView::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile() || CaptureMode())
        return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    // After the drop has ended: the save prompt is a dialog of its own.
    QTimer::singleShot(0, this, [this, path] {
        CPravikDoc *doc = GetDocument();
        if (!doc->SaveModified() || !doc->OnOpenDocument(path))
            return;
        doc->SetTitle(QFileInfo(path).fileName());
        m_editor.Forget();
        Invalidate();
        Frame()->UpdateCommandUI();
    });
}

void CPravikView::DragOut()
{
    const QImage picture = GetDocument()->Composed();
    if (picture.isNull())
        return;
    // The file lives as long as the program: the program it was dropped on may read it late.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("截图.png"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QFile file(path);
    if (!PngWriter::write(picture, &buffer) || !file.open(QIODevice::WriteOnly) ||
        file.write(png) != png.size())
        return;
    file.close();
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    data->setUrls({QUrl::fromLocalFile(path)});
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(picture.scaled(96, 96, Qt::KeepAspectRatio)));
    drag->exec(Qt::CopyAction);
}

void CPravikView::PaintMarks(const QRegion &area)
{
    CPravikDoc *doc = GetDocument();
    if (CaptureMode() || !doc || !doc->m_bHasImage || m_surface.isNull())
        return;
    // The parts of the picture in picture pixels.
    const QPoint origin = PictureOrigin();
    const QRect picture(0, 0, doc->m_sizeImage.cx, doc->m_sizeImage.cy);
    QVector<QRect> parts;
    for (const QRect &part : area)
        if (const QRect shown = part.translated(-origin) & picture; !shown.isEmpty())
            parts << shown;
    if (parts.isEmpty())
        return;
    QPainter painter(&m_surface);
    painter.translate(origin);
    m_editor.Paint(painter, *doc, parts);
    if (!m_words.isEmpty() && doc->Generation() == m_wordsGeneration) {
        QRegion reached;
        for (const QRect &part : parts)
            reached += part;
        painter.setClipRegion(reached);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QColor(0, 160, 90));
        for (const QRect &word : m_words)
            painter.drawRect(word.adjusted(-1, -1, 0, 0));
    }
}

void CPravikView::ShowWords(const QVector<QRect> &boxes, quint64 generation)
{
    m_words = boxes;
    m_wordsGeneration = generation;
    Invalidate();
}

void CPravikView::FinishTyping()
{
    if (m_typing)
        emit m_typing->editingFinished(); // its handler makes the mark and ends the field
}

void CPravikView::StartTyping(QPointF point)
{
    FinishTyping();
    const qreal ratio = viewport()->devicePixelRatioF();
    const QPoint at = ((point + QPointF(PictureOrigin())) / ratio).toPoint();
    auto *field = new TypingField(viewport(), m_editor.Style(), at, ratio,
                                  std::max(120, viewport()->width() - at.x()));
    m_typing = field;
    field->show();
    field->setFocus();
    // Enter, or leaving the field, makes what was typed a mark (nothing typed: none).
    connect(field, &QLineEdit::editingFinished, this, [this, field, point] {
        if (m_typing != field)
            return;
        m_typing = nullptr;
        m_editor.AddText(*GetDocument(), point, field->text());
        field->hide();
        field->deleteLater();
        setFocus();
        Invalidate();
        Frame()->UpdateCommandUI();
    });
}

void CPravikView::mouseReleaseEvent(QMouseEvent *event)
{
    if (CaptureMode() || event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_editor.Release(*GetDocument(), PicturePoint(EventPosition(event)),
                     event->modifiers() & Qt::ShiftModifier);
    Invalidate();
    Frame()->UpdateCommandUI();
}

void CPravikView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (CaptureMode())
        mousePressEvent(event);
    else
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void CPravikView::mousePressEvent(QMouseEvent *event)
{
    if (!CaptureMode()) {
        if (event->button() != Qt::LeftButton)
            return QAbstractScrollArea::mousePressEvent(event);
        const QPointF point = PicturePoint(EventPosition(event));
        // Ctrl with the select tool drags the picture out to other programs.
        if (m_editor.Tool() == ID_MARK_SELECT && (event->modifiers() & Qt::ControlModifier) &&
            GetDocument()->m_bHasImage) {
            DragOut();
            return;
        }
        // A word read from the picture: selected in the text window.
        if (m_editor.Tool() == ID_MARK_SELECT && GetDocument()->Generation() == m_wordsGeneration)
            for (int i = 0; i < m_words.size(); ++i)
                if (m_words[i].contains(point.toPoint())) {
                    emit WordClicked(i);
                    return;
                }
        if (m_editor.Tool() == ID_MARK_TEXT && GetDocument()->m_bHasImage)
            StartTyping(point);
        else if (m_editor.Press(*GetDocument(), point, event->modifiers() & Qt::ControlModifier))
            Invalidate();
        Frame()->UpdateCommandUI();
        return;
    }
    const QPoint p = EventPosition(event);
    if (event->button() == Qt::LeftButton)
        m_selection.OnLButtonDown({p.x(), p.y()});
    else if (event->button() == Qt::RightButton)
        m_selection.OnRButtonDown();
}

void CPravikView::keyPressEvent(QKeyEvent *event)
{
    // In capture mode the keys are the selection's; a pointer its arrows move comes back as any
    // pointer move.
    if (CaptureMode()) {
        if (m_selection.OnKey(event, CursorClientPos()))
            return;
    } else if (event->matches(QKeySequence::SelectAll)) {
        m_editor.Abandon(*GetDocument());
        SetTool(ID_MARK_SELECT);
        m_editor.SelectAll(*GetDocument());
        Invalidate();
        Frame()->UpdateCommandUI();
        return;
    } else if (event->modifiers() == Qt::NoModifier) {
        // One key a tool while the view has the focus; Esc goes back to selecting.
        const std::pair<int, UINT> keys[] = {
            {Qt::Key_V, ID_MARK_SELECT},    {Qt::Key_Escape, ID_MARK_SELECT},
            {Qt::Key_R, ID_MARK_RECTANGLE}, {Qt::Key_E, ID_MARK_ELLIPSE},
            {Qt::Key_L, ID_MARK_LINE},      {Qt::Key_A, ID_MARK_ARROW},
            {Qt::Key_P, ID_MARK_PEN},       {Qt::Key_H, ID_MARK_HIGHLIGHTER},
            {Qt::Key_T, ID_MARK_TEXT},      {Qt::Key_N, ID_MARK_NUMBER},
            {Qt::Key_M, ID_MARK_MOSAIC},    {Qt::Key_C, ID_MARK_CROP},
            {Qt::Key_Delete, ID_MARK_DELETE}};
        for (const auto &[key, tool] : keys) {
            if (event->key() == key) {
                Frame()->OnCommand(tool);
                return;
            }
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

BOOL CPravikView::HasCommand(UINT id) const
{
    return id == ID_FILE_PRINT || id == ID_FILE_PRINT_DIRECT || id == ID_FILE_PRINT_PREVIEW;
}

BOOL CPravikView::OnCmdMsg(UINT id)
{
    QPrinter *printer = AfxGetApp()->Printer();
    switch (id) {
    case ID_FILE_PRINT: {
        QPrintDialog dialog(printer, this);
        if (dialog.exec() == QDialog::Accepted)
            m_printer.PrintPage(*GetDocument(), printer);
        return TRUE;
    }
    case ID_FILE_PRINT_DIRECT:
        m_printer.PrintPage(*GetDocument(), printer);
        return TRUE;
    case ID_FILE_PRINT_PREVIEW: {
        // Every redraw of the preview lays the page out anew, the time included.
        QPrintPreviewDialog preview(printer, this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter *page) { m_printer.PrintPage(*GetDocument(), page); });
        preview.exec();
        return TRUE;
    }
    default:
        return FALSE;
    }
}
