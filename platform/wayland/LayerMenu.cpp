/*
 * Draws a QMenu's visible actions itself, on a popup of a layer surface. The constructor lays out
 * one row per visible action; Show asks the parent surface for a popup and marks the menu as
 * deepest. Hovering a row with an enabled submenu opens a child LayerMenu anchored at that row,
 * and releasing the pointer on a plain enabled action calls Choose. Choose deletes the popups and
 * triggers the action only later, from a zero-time timer. Closing a submenu deletes just it;
 * closing the top menu deletes the QMenu, and this with it as its child.
 */
#include "LayerMenu.h"

#include "LayerSurface.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kPadding = 4;     // above the first row and below the last
constexpr int kCheckWidth = 24; // the column of the check marks
constexpr int kGap = 32;        // between a label and its shortcut
constexpr int kRightMargin = 20;
constexpr int kSeparatorHeight = 9;

// The innermost menu shown: set by Show, and moved back to the parent by the destructor.
LayerMenu *deepest = nullptr;

} // namespace

LayerMenu::LayerMenu(QMenu *menu, LayerMenu *parentMenu)
    : QWidget(menu), m_menu(menu), m_parentMenu(parentMenu)
{
    const QList<QAction *> actions = menu->actions();
    const QFontMetrics metrics = fontMetrics();
    int labels = 0, shortcuts = 0;
    for (QAction *action : actions) {
        if (!action->isVisible())
            continue;
        // Label before the tab, shortcut after: "Copy\tCtrl+C"; without a tab the shortcut is
        // empty.
        const QStringList parts = action->text().split(QLatin1Char('\t'));
        labels = std::max(labels, metrics.horizontalAdvance(parts.value(0)));
        shortcuts = std::max(shortcuts, metrics.horizontalAdvance(parts.value(1)));
    }
    // Labels 80 wide and shortcuts 40 give 24 + 80 + 32 + 40 + 20 = 196.
    const int width = kCheckWidth + labels + kGap + shortcuts + kRightMargin;
    int y = kPadding;
    for (QAction *action : actions) {
        if (!action->isVisible())
            continue;
        const int height = action->isSeparator() ? kSeparatorHeight : metrics.height() + 8;
        m_rows.push_back({action, QRect(0, y, width, height)});
        y += height;
    }
    resize(width, y + kPadding);
}

LayerMenu::~LayerMenu()
{
    // The deepest popup goes first, as the compositor wants.
    delete m_submenu;
    // The submenu's own destructor has already put deepest back on this menu, which then passes it
    // on to its parent.
    m_surface.reset();
    if (deepest == this)
        deepest = m_parentMenu;
}

void LayerMenu::Popup(QMenu *menu, LayerSurface &parent, QPoint at)
{
    // Its corner at the point: the anchor's top-right corner.
    auto *shown = new LayerMenu(menu, nullptr);
    // On failure the QMenu is deleted later, and `shown`, its child, with it.
    if (!shown->Show(parent, QRect(at - QPoint(1, 0), QSize(1, 1))))
        menu->deleteLater();
}

LayerMenu *LayerMenu::Open()
{
    return deepest;
}

QRect LayerMenu::ActionRect(const QString &label) const
{
    // Compares the text before the first tab; the first match wins, and no match gives an empty
    // rectangle.
    for (const Row &row : m_rows)
        if (row.action->text().section(QLatin1Char('\t'), 0, 0) == label)
            return row.rect;
    return {};
}

bool LayerMenu::Show(LayerSurface &parent, const QRect &anchor)
{
    m_surface = parent.popupSurface(this, anchor);
    // Without a popup, deepest stays as it was.
    if (!m_surface)
        return false;
    deepest = this;
    return true;
}

int LayerMenu::RowAt(QPoint p) const
{
    // Separators and the padding hit no row, giving -1.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].rect.contains(p) && !m_rows[i].action->isSeparator())
            return int(i);
    return -1;
}

void LayerMenu::Hover(int row)
{
    // An unchanged row keeps its submenu rather than rebuilding it on every move.
    if (row == m_hover)
        return;
    m_hover = row;
    QMenu *submenu = row >= 0 ? m_rows[std::size_t(row)].action->menu() : nullptr;
    // Whatever submenu was open goes, even when the new row has none.
    delete m_submenu;
    if (submenu && submenu->isEnabled()) {
        m_submenu = new LayerMenu(submenu, this);
        // Anchored at the row, in this menu's coordinates; a failed popup is deleted, leaving
        // m_submenu null.
        if (!m_submenu->Show(*m_surface, m_rows[std::size_t(row)].rect))
            delete m_submenu;
    }
    if (m_surface)
        m_surface->repaint();
}

void LayerMenu::Choose(QAction *action)
{
    LayerMenu *top = this;
    // The top menu owns every popup below it, so that is what gets deleted.
    while (top->m_parentMenu)
        top = top->m_parentMenu;
    // Not in this handler, which the menus' end deletes; the popups gone before the action runs
    // (it may open a dialog, or close the pin).
    QTimer::singleShot(
        0, top->m_menu,
        [menu = top->m_menu, top = QPointer<LayerMenu>(top), action = QPointer<QAction>(action)] {
            // The QPointers cover the menu or the action having been deleted before the timer
            // fires.
            delete top;
            if (action)
                action->trigger();
            menu->deleteLater();
        });
}

void LayerMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Window));
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        if (row.action->isSeparator()) {
            const int y = row.rect.center().y();
            painter.setPen(colours.color(QPalette::Mid));
            painter.drawLine(kCheckWidth / 2, y, width() - kCheckWidth / 2, y);
            continue;
        }
        const bool enabled = row.action->isEnabled();
        // Disabled rows are never highlighted, even under the pointer.
        const bool hovered = int(i) == m_hover && enabled;
        if (hovered)
            painter.fillRect(row.rect.adjusted(1, 0, -1, 0), colours.color(QPalette::Highlight));
        painter.setPen(colours.color(enabled ? QPalette::Active : QPalette::Disabled,
                                     hovered ? QPalette::HighlightedText : QPalette::WindowText));
        const QStringList parts = row.action->text().split(QLatin1Char('\t'));
        const QRect text = row.rect.adjusted(kCheckWidth, 0, -kRightMargin, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, parts.value(0));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight, parts.value(1));
        if (row.action->isChecked())
            painter.drawText(row.rect.adjusted(0, 0, kCheckWidth - row.rect.width(), 0),
                             Qt::AlignCenter, QStringLiteral("✓"));
        if (row.action->menu())
            painter.drawText(row.rect.adjusted(0, 0, -6, 0), Qt::AlignVCenter | Qt::AlignRight,
                             QStringLiteral("▸"));
    }
}

void LayerMenu::mouseMoveEvent(QMouseEvent *event)
{
    m_armed = true;
    Hover(RowAt(event->position().toPoint()));
}

void LayerMenu::mousePressEvent(QMouseEvent *event)
{
    m_armed = true;
    Hover(RowAt(event->position().toPoint()));
}

void LayerMenu::mouseReleaseEvent(QMouseEvent *event)
{
    // Not the release of the press that opened the menu.
    if (!m_armed)
        return;
    const int row = RowAt(event->position().toPoint());
    if (row < 0)
        return;
    QAction *action = m_rows[std::size_t(row)].action;
    // A release on a submenu's row or a disabled action does nothing.
    if (action->isEnabled() && !action->menu())
        Choose(action);
}

void LayerMenu::leaveEvent(QEvent *)
{
    // With a submenu open, its row stays highlighted while the pointer is over the submenu.
    if (!m_submenu)
        Hover(-1);
}

void LayerMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}

void LayerMenu::closeEvent(QCloseEvent *)
{
    // A submenu closed goes back to its menu; the menu closed ends the wait.
    // Deleted once its close is over: a submenu alone, the menu with all it shows.
    if (LayerMenu *menu = m_parentMenu) {
        // The parent's m_submenu becomes null once this is deleted; its highlight is cleared now.
        deleteLater();
        menu->m_hover = -1;
        if (menu->m_surface)
            menu->m_surface->repaint();
        return;
    }
    // Deleting the QMenu deletes this menu, its child, and with it every popup.
    m_menu->deleteLater();
}
