/*
 * Runs a full-screen selection session over a frozen screenshot held in a private document. One
 * QuickSurface per cover part shows it and forwards input here, and Changed() fans each repaint
 * area out to all of them. The user outlines a window by hovering, then clicks, or drags a
 * rectangle. After that they can move or resize the frame, draw marks inside it with m_editor, or
 * type text. Move and Release dispatch by state in a fixed order: a pending press (m_pressedAt),
 * then a frame drag, then an unfinished mark. End() hides everything, emits Finished with the
 * cropped picture and its top-left corner, and schedules deletion.
 */
#include "QuickOverlay.h"

#include "QuickSurface.h"
#include "QuickToolBar.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "app/MarkCommands.h"
#include "editor/TypingField.h"
#include "platform/desktop/Desktop.h"
#include "platform/framework/AfxMessageBox.h"
#include "view/CPravikView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {

const QColor kDim(0, 0, 0, 110);
const QColor kOutline(0, 150, 255);
// The outline's width, outside the lit pixels, and half a handle's side beyond its centre.
constexpr int kOutlineWidth = 2;
constexpr int kHandle = 3;
// Room for the size label above the selection.
constexpr int kLabelRoom = 26;

QFont labelFont()
{
    QFont font;
    font.setPixelSize(13);
    return font;
}

} // namespace

QuickOverlay::QuickOverlay(const QImage &snapshot, std::vector<QRect> windows)
    : m_selection(snapshot.rect())
{
    // One document of the whole frozen screen: the marks' coordinates are screen pixels. The
    // application's document stays the one it registered.
    CPravikApp *app = AfxGetApp();
    // Creating the document can re-point m_pDoc, so the old value is saved first.
    CPravikDoc *own = app->m_pDoc;
    m_doc = std::make_unique<CPravikDoc>();
    app->m_pDoc = own;
    m_doc->SetPicture(snapshot.convertToFormat(QImage::Format_RGB32), {});
    // Window rectangles are clipped to the snapshot and empty ones are dropped. The list keeps its
    // order, and Move picks the first rectangle that holds the pointer.
    for (const QRect &window : windows)
        if (const QRect shown = window & snapshot.rect(); !shown.isEmpty())
            m_windows.push_back(shown);
}

QuickOverlay::~QuickOverlay()
{
    for (QuickSurface *surface : m_surfaces) {
        // Each surface is passed to the info dialog's Leave before it is deleted.
        AfxGetApp()->m_dlgInfo.Leave(surface);
        delete surface;
    }
}

void QuickOverlay::Show()
{
    const std::vector<Desktop::CoverPart> parts = Desktop::instance().coverParts();
    for (size_t i = 0; i < parts.size(); ++i) {
        // The first part is covered through the desktop. Every other part is placed full screen on
        // its own monitor.
        auto *surface = new QuickSurface(this, parts[i].screen, parts[i].pixels);
        m_surfaces.push_back(surface);
        if (i == 0) {
            Desktop::instance().cover(surface);
            continue;
        }
        surface->setScreen(parts[i].screen);
        surface->setGeometry(parts[i].screen->geometry());
        surface->showFullScreen();
    }
    QuickSurface *first = m_surfaces.front();
    first->activateWindow();
    first->setFocus();
    m_toolBar = new QuickToolBar(first);
    m_toolBar->hide();
    connect(m_toolBar, &QuickToolBar::Command, this, &QuickOverlay::Command);
    // An initial Move at the current pointer outlines the window under it and shows the info
    // window without waiting for motion.
    if (std::optional<QPoint> pointer = Desktop::instance().pointer()) {
        m_pointer = *pointer;
        Move(m_pointer, Qt::NoButton, Qt::NoModifier);
    }
}

QImage QuickOverlay::Picture() const
{
    if (m_selection.IsEmpty())
        return {};
    return m_doc->Composed().copy(m_selection.Rect());
}

QRect QuickOverlay::Lit() const
{
    // Before anything is selected, the hovered window's outline is what stays undimmed.
    return m_selection.IsEmpty() ? m_outlined : m_selection.Rect();
}

// Gives the area the outline, handles and size label can touch. Example: lit (100,100) 50×40 with
// margin 6 becomes left 94, top 68, size 62×78. Its union with the label strip (94,68) 160×38
// widens it to 160×78.
QRect QuickOverlay::Decorated(const QRect &lit) const
{
    if (lit.isEmpty())
        return {};
    const int margin = kOutlineWidth + kHandle + 1;
    return lit.adjusted(-margin, -margin - kLabelRoom, margin, margin) |
           QRect(lit.left() - margin, lit.top() - kLabelRoom - margin, 160,
                 kLabelRoom + 2 * margin);
}

void QuickOverlay::Changed(const QRect &area)
{
    for (QuickSurface *surface : m_surfaces)
        surface->Changed(area);
}

void QuickOverlay::ChangedPicture(const QVector<QRectF> &areas)
{
    for (const QRectF &area : areas)
        Changed(area.toAlignedRect());
}

// Both the old and the new decorated areas are repainted, so a shrinking frame leaves no trails.
void QuickOverlay::LitChanged(const QRect &before)
{
    Changed(Decorated(before) | Decorated(Lit()));
}

void QuickOverlay::Paint(QPainter &painter, const QRect &area) const
{
    const QImage picture = m_doc->Picture();
    painter.drawImage(area.topLeft(), picture, area);
    const QRect lit = Lit();
    // Everything in the area outside the lit rectangle is darkened with kDim.
    for (const QRect &dimmed : QRegion(area) - QRegion(lit))
        painter.fillRect(dimmed, kDim);
    if (lit.isEmpty())
        return;
    if (const QRect inside = area & lit; !inside.isEmpty()) {
        painter.save();
        m_editor.Paint(painter, *m_doc, {inside});
        painter.restore();
    }
    if (!Decorated(lit).intersects(area))
        return;
    painter.save();
    painter.setClipRect(area);
    const QRect around = lit.adjusted(-kOutlineWidth, -kOutlineWidth, kOutlineWidth, kOutlineWidth);
    for (const QRect &side : QRegion(around) - QRegion(lit))
        painter.fillRect(side, kOutline);
    if (!m_selection.IsEmpty()) {
        painter.setPen(kOutline);
        painter.setBrush(Qt::white);
        for (const QRect &handle : m_selection.Handles(kHandle))
            painter.drawRect(QRectF(handle).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The size, above the top-left corner, or inside it where there is no room above.
    const QString size = CPravikView::SizeText(lit.width(), lit.height());
    painter.setFont(labelFont());
    const QRect text = painter.fontMetrics().boundingRect(size).adjusted(-4, -2, 4, 2);
    // Example: lit.top 10 and a text height of 19 give 10−6−19 = −15, so the label goes inside at
    // 14.
    const int top = lit.top() - kOutlineWidth - kHandle - 1 - text.height() >= 0
                        ? lit.top() - kOutlineWidth - kHandle - 1 - text.height()
                        : lit.top() + kHandle + 1;
    const QRect label(QPoint(lit.left(), top), text.size());
    painter.fillRect(label, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, size);
    painter.restore();
}

void QuickOverlay::Press(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers)
{
    m_pointer = p;
    FinishTyping();
    // A right click backs out of a selection, or of a press in progress. With neither, it cancels
    // the session.
    if (button == Qt::RightButton) {
        if (!m_selection.IsEmpty() || m_pressedAt)
            Reselect();
        else
            End(0);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (m_selection.IsEmpty()) {
        m_pressedAt = p;
        return;
    }
    const SelectionFrame::Part part = m_selection.PartAt(p, kHandle);
    // A press outside the frame and its handles does nothing while a selection exists.
    if (part == SelectionFrame::Part::None)
        return;
    // The select tool moves the frame from anywhere. Handles and edges resize it whatever the
    // tool.
    if (m_editor.Tool() == ID_MARK_SELECT || part != SelectionFrame::Part::Inside) {
        m_selection.Begin(part, p);
        m_toolBar->hide();
        return;
    }
    if (m_editor.Tool() == ID_MARK_TEXT) {
        StartTyping(p);
        return;
    }
    m_drawing = m_editor.Press(*m_doc, p, false);
    Changed(m_selection.Rect());
}

void QuickOverlay::Move(QPoint p, Qt::MouseButtons, Qt::KeyboardModifiers modifiers)
{
    m_pointer = p;
    const QRect before = Lit();
    if (m_pressedAt) {
        m_selection.Span(*m_pressedAt, p);
        LitChanged(before);
        ShowInfo(p);
    } else if (m_selection.Dragging()) {
        m_selection.Drag(p);
        LitChanged(before);
    } else if (m_drawing) {
        // What the move covered before and covers now is drawn anew, no more.
        const QVector<QRectF> covered = m_editor.Damage(*m_doc);
        m_editor.Move(*m_doc, p, modifiers & Qt::ShiftModifier);
        ChangedPicture(covered + m_editor.Damage(*m_doc));
    } else if (m_selection.IsEmpty()) {
        QRect window;
        for (const QRect &candidate : m_windows)
            if (candidate.contains(p)) {
                window = candidate;
                break;
            }
        if (window != m_outlined) {
            m_outlined = window;
            LitChanged(before);
        }
        ShowInfo(p);
    }
}

void QuickOverlay::Release(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton)
        return;
    m_pointer = p;
    const QRect before = Lit();
    if (m_pressedAt) {
        // The pending press is taken and cleared in one step, so the later branches see no press.
        const QPoint from = *std::exchange(m_pressedAt, std::nullopt);
        // A click, not a drag: the window outlined, or outside all windows the monitor.
        if ((p - from).manhattanLength() < 3)
            m_selection.Set(m_outlined.isEmpty() ? Desktop::instance().monitorAt(p) : m_outlined);
        else
            m_selection.Span(from, p);
        m_outlined = QRect();
        AfxGetApp()->HideInfoWindow();
        LitChanged(before);
        PlaceToolBar();
    } else if (m_selection.Dragging()) {
        m_selection.Drag(p);
        m_selection.End();
        LitChanged(before);
        PlaceToolBar();
    } else if (m_drawing) {
        m_drawing = false;
        m_editor.Release(*m_doc, p, modifiers & Qt::ShiftModifier);
        Changed(m_selection.Rect());
    }
}

void QuickOverlay::DoubleClick(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Inside the selection it copies; anywhere else it is the second press it stands for.
    if (button == Qt::LeftButton && m_selection.Rect().contains(p))
        End(ID_EDIT_COPY);
    else
        Press(p, button, modifiers);
}

bool QuickOverlay::Key(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad bit is dropped, so the keypad's Enter and arrows behave like the main keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool control = modifiers == Qt::ControlModifier;
    const bool selected = !m_selection.IsEmpty();
    if (key == Qt::Key_Escape) {
        if (selected || m_pressedAt)
            Reselect();
        else
            End(0);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || (control && key == Qt::Key_C)) {
        Command(ID_EDIT_COPY);
        return true;
    }
    if (key == Qt::Key_S && (modifiers & Qt::ControlModifier)) {
        Command(modifiers & Qt::ShiftModifier ? ID_FILE_SAVE_AS : ID_FILE_SAVE);
        return true;
    }
    if (control && key == Qt::Key_Z) {
        Command(ID_EDIT_UNDO);
        return true;
    }
    if ((control && key == Qt::Key_Y) ||
        (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z)) {
        Command(ID_EDIT_REDO);
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        // Shift moves the frame 10 pixels per press, otherwise 1.
        const int step = modifiers & Qt::ShiftModifier ? 10 : 1;
        const QRect before = Lit();
        m_selection.MoveBy(key == Qt::Key_Left    ? -step
                           : key == Qt::Key_Right ? step
                                                  : 0,
                           key == Qt::Key_Up     ? -step
                           : key == Qt::Key_Down ? step
                                                 : 0);
        LitChanged(before);
        PlaceToolBar();
        return true;
    }
    // Single-letter tool keys only act with no modifier, so other shortcuts pass through.
    if (modifiers != Qt::NoModifier)
        return false;
    const std::pair<int, unsigned> keys[] = {
        {Qt::Key_R, ID_MARK_RECTANGLE}, {Qt::Key_E, ID_MARK_ELLIPSE},
        {Qt::Key_L, ID_MARK_LINE},      {Qt::Key_A, ID_MARK_ARROW},
        {Qt::Key_P, ID_MARK_PEN},       {Qt::Key_H, ID_MARK_HIGHLIGHTER},
        {Qt::Key_T, ID_MARK_TEXT},      {Qt::Key_N, ID_MARK_NUMBER},
        {Qt::Key_M, ID_MARK_MOSAIC},    {Qt::Key_O, ID_IMAGE_OCR}};
    for (const auto &[k, id] : keys)
        if (key == k) {
            Command(id);
            return true;
        }
    return false;
}

void QuickOverlay::Command(unsigned id)
{
    // Toolbar commands can still arrive after End, before deleteLater runs.
    if (m_ended)
        return;
    FinishTyping();
    if (id >= ID_MARK_RECTANGLE && id <= ID_MARK_MOSAIC) {
        // The tool in use again puts it down: the selection moves again.
        SetTool(m_editor.Tool() == id ? ID_MARK_SELECT : id);
        return;
    }
    Mark style = m_editor.Style();
    // A colour or width id changes only its own field of the style. Any id that changes nothing
    // falls through to the switch.
    for (const auto &[colour, rgb] : kColours)
        if (colour == id)
            style.colour = QColor::fromRgb(rgb);
    for (const auto &[width, pixels] : kWidths)
        if (width == id)
            style.width = pixels;
    if (style.colour != m_editor.Style().colour || style.width != m_editor.Style().width) {
        m_editor.SetStyle(*m_doc, style);
        return;
    }
    switch (id) {
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
        // An unfinished mark is dropped before undo or redo. The picture is only repainted when
        // the document actually changed.
        m_editor.Abandon(*m_doc);
        m_drawing = false;
        if (id == ID_EDIT_UNDO ? m_doc->Undo() : m_doc->Redo()) {
            m_editor.Forget();
            Changed(m_doc->Picture().rect());
        }
        return;
    case ID_EDIT_COPY:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_CAPTURE_PIN:
    case ID_IMAGE_OCR:
        // Output commands need a selection and are ignored without one.
        if (!m_selection.IsEmpty())
            End(id);
        return;
    case unsigned(IDCANCEL):
        End(0);
        return;
    default:
        return;
    }
}

void QuickOverlay::SetTool(unsigned tool)
{
    m_editor.SetTool(tool);
    m_toolBar->SetTool(tool);
    for (QuickSurface *surface : m_surfaces)
        surface->setCursor(tool == ID_MARK_SELECT ? Qt::SizeAllCursor : Qt::CrossCursor);
}

void QuickOverlay::PlaceToolBar()
{
    if (m_selection.IsEmpty() || m_selection.Dragging()) {
        m_toolBar->hide();
        return;
    }
    const QRect selection = m_selection.Rect();
    const QRect screen = Desktop::instance().monitorAt(selection.center());
    QuickSurface *surface = m_surfaces.front();
    // The last surface holding the selection centre wins, with the first surface as fallback.
    for (QuickSurface *candidate : m_surfaces)
        if (candidate->Pixels().contains(selection.center()))
            surface = candidate;
    // The size hint is in widget units. Scaling it into screen pixels lets Place compare it with
    // the selection and monitor.
    const QSize size = m_toolBar->sizeHint() * surface->Scale();
    const QPoint at = QuickToolBar::Place(selection, size, screen & surface->Pixels());
    if (m_toolBar->parentWidget() != surface)
        m_toolBar->setParent(surface);
    m_toolBar->adjustSize();
    m_toolBar->move(surface->ToWidget(at));
    m_toolBar->show();
    m_toolBar->raise();
}

void QuickOverlay::ShowInfo(QPoint p)
{
    CPravikApp *app = AfxGetApp();
    CSnapInfoDlg &info = app->m_dlgInfo;
    info.ShowPixelColour(GetPixel(m_doc->m_hMemDC, p.x(), p.y()));
    // The hint depends only on whether a press is pending.
    info.SetMouseHint(m_pressedAt ? 2 : 1);
    info.DrawMagnifier(p.x(), p.y(), m_doc->m_hMemDC);
    const POINT corner = CPravikApp::InfoWindowPosition(
        p.x(), p.y(), info.m_rcInfo, MonitorRectFromPoint({p.x(), p.y()}), m_pressedAt.has_value());
    QuickSurface *surface = m_surfaces.front();
    for (QuickSurface *candidate : m_surfaces)
        if (candidate->Pixels().contains(QPoint(corner.x, corner.y)))
            surface = candidate;
    info.ShowAt(corner.x, corner.y, surface);
}

void QuickOverlay::StartTyping(QPoint p)
{
    QuickSurface *surface = m_surfaces.front();
    for (QuickSurface *candidate : m_surfaces)
        if (candidate->Pixels().contains(p))
            surface = candidate;
    const QPoint at = surface->ToWidget(p);
    // The field is at least 120 units wide, or reaches the selection's right edge if that is
    // farther.
    auto *field = new TypingField(
        surface, m_editor.Style(), at, surface->Scale(),
        std::max(120, surface->ToWidget(m_selection.Rect().bottomRight()).x() - at.x()));
    m_typing = field;
    field->installEventFilter(this);
    field->show();
    field->setFocus();
    connect(field, &QLineEdit::editingFinished, this, [this, field, p, surface] {
        // FinishTyping and the line edit itself can both emit editingFinished. Comparing against
        // m_typing makes the text get added once only.
        if (m_typing != field)
            return;
        m_typing = nullptr;
        m_editor.AddText(*m_doc, p, field->text());
        field->hide();
        field->deleteLater();
        surface->setFocus();
        Changed(m_selection.Rect());
    });
}

bool QuickOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_typing || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Escape empties the field before finishing, so finishing passes an empty text.
    if (key == Qt::Key_Escape)
        m_typing->clear();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    FinishTyping();
    return true;
}

void QuickOverlay::FinishTyping()
{
    if (m_typing)
        emit m_typing->editingFinished();
}

void QuickOverlay::Reselect()
{
    FinishTyping();
    m_editor.Abandon(*m_doc);
    m_drawing = false;
    m_pressedAt.reset();
    m_selection.Clear();
    m_toolBar->hide();
    m_outlined = QRect();
    // The whole picture is repainted, and then Move at the last pointer re-outlines the window
    // under it.
    Changed(m_doc->Picture().rect());
    Move(m_pointer, Qt::NoButton, Qt::NoModifier);
}

void QuickOverlay::End(unsigned how)
{
    if (m_ended)
        return;
    FinishTyping();
    m_ended = true;
    // A cancel (how == 0) yields a null image. The corner still comes from the selection
    // rectangle.
    const QImage picture = how ? Picture() : QImage();
    const QPoint at = m_selection.Rect().topLeft();
    AfxGetApp()->HideInfoWindow();
    // Surfaces are only hidden here. The destructor deletes them once the deferred deletion runs.
    for (QuickSurface *surface : m_surfaces) {
        AfxGetApp()->m_dlgInfo.Leave(surface);
        surface->hide();
    }
    emit Finished(how, picture, at);
    deleteLater();
}
