/*
 * Builds quick capture's row of buttons from three tables (tools, undo and redo, endings), with
 * the colour and width choosers between them, and turns every button click or menu choice into one
 * Command(id) signal. m_buttons, filled as the row is built, is what SetTool and Button look
 * buttons up in. Place is a pure calculation of where a bar of a given size sits beside a
 * selection.
 */
#include "QuickToolBar.h"

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "app/MarkCommands.h"
#include "platform/framework/AfxMessageBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

namespace {

// A button's command and label. The keys text appears only in the tooltip, and an empty keys
// string leaves the tooltip as the bare label.
struct Entry {
    unsigned id;
    const char *name;
    const char *keys;
};

// The order of each table is the order of its buttons along the row. Tools come first and are the
// only checkable buttons.
const Entry kTools[] = {{ID_MARK_RECTANGLE, "矩形", "R"}, {ID_MARK_ELLIPSE, "椭圆", "E"},
                        {ID_MARK_LINE, "直线", "L"},      {ID_MARK_ARROW, "箭头", "A"},
                        {ID_MARK_PEN, "画笔", "P"},       {ID_MARK_HIGHLIGHTER, "荧光笔", "H"},
                        {ID_MARK_TEXT, "文字", "T"},      {ID_MARK_NUMBER, "序号", "N"},
                        {ID_MARK_MOSAIC, "马赛克", "M"}};
const Entry kEdits[] = {{ID_EDIT_UNDO, "撤销", "Ctrl+Z"}, {ID_EDIT_REDO, "重做", "Ctrl+Y"}};
const Entry kEnds[] = {{ID_IMAGE_OCR, "识别文字", "O"},
                       {ID_CAPTURE_PIN, "贴图", ""},
                       {ID_FILE_SAVE, "保存", "Ctrl+S；另存为：Ctrl+Shift+S"},
                       {ID_EDIT_COPY, "复制", "Return、Ctrl+C 或在选区内双击"},
                       {unsigned(IDCANCEL), "取消", "Esc"}};

// The frame's icon for command `id`, where the frame has one.
QIcon iconOf(unsigned id)
{
    // With no main frame, or no action for the command, the icon is null and the button shows its
    // label as text instead.
    const CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    const QAction *action = frame ? frame->CommandAction(id) : nullptr;
    return action ? action->icon() : QIcon();
}

QIcon swatch(QRgb colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor::fromRgb(colour));
    return QIcon(pixmap);
}

} // namespace

QuickToolBar::QuickToolBar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(1);
    auto add = [&](const Entry &entry, bool checkable) {
        auto *button = new QToolButton(this);
        const QString name = QString::fromUtf8(entry.name);
        const QIcon icon = iconOf(entry.id);
        if (icon.isNull())
            button->setText(name);
        else
            button->setIcon(icon);
        // With keys the tooltip reads, for example, "矩形（R）"; the pin entry has empty keys, so its
        // tooltip is just "贴图".
        button->setToolTip(*entry.keys ? name + QStringLiteral("（") +
                                             QString::fromUtf8(entry.keys) + QStringLiteral("）")
                                       : name);
        button->setCheckable(checkable);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        // Each button emits its own id, copied into the lambda.
        connect(button, &QToolButton::clicked, this, [this, id = entry.id] { emit Command(id); });
        row->addWidget(button);
        // Kept by id for SetTool and Button.
        m_buttons[entry.id] = button;
        return button;
    };
    for (const Entry &entry : kTools)
        add(entry, true);
    // Colour and width: each a button with its choices on a menu.
    auto chooser = [&](const QString &name, auto fill) {
        auto *button = new QToolButton(this);
        button->setText(name);
        button->setToolTip(name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        // InstantPopup opens the menu on a plain click. The chooser button itself emits nothing;
        // only its menu's actions send Command.
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        fill(menu);
        button->setMenu(menu);
        row->addWidget(button);
    };
    chooser(QStringLiteral("颜色"), [this](QMenu *menu) {
        // Each action sends the command id paired with its colour; the swatch only shows the
        // colour.
        for (const auto &[id, rgb] : kColours)
            menu->addAction(swatch(rgb), QString(), this, [this, id = id] { emit Command(id); });
    });
    chooser(QStringLiteral("粗细"), [this](QMenu *menu) {
        for (const auto &[id, pixels] : kWidths)
            menu->addAction(QString::number(pixels), this, [this, id = id] { emit Command(id); });
    });
    for (const Entry &entry : kEdits)
        add(entry, false);
    for (const Entry &entry : kEnds)
        add(entry, false);
    // Sizes the bar to its buttons, so its size is known before it is placed.
    adjustSize();
}

void QuickToolBar::SetTool(unsigned tool)
{
    // Every tool id was inserted by the constructor, so operator[] finds a button for each.
    // ID_MARK_SELECT matches none of them, and all end up unchecked.
    for (const Entry &entry : kTools)
        m_buttons[entry.id]->setChecked(entry.id == tool);
}

QToolButton *QuickToolBar::Button(unsigned id) const
{
    // find rather than operator[], which would insert a null entry for an unknown id.
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? nullptr : found->second;
}

QPoint QuickToolBar::Place(const QRect &selection, QSize size, const QRect &screen)
{
    constexpr int kGap = 4;
    int y;
    // Tried below first. With a selection at (100,100) 200x100, a bar 150x30 and a 1920x1080
    // screen: 199+1+4+30 = 234 fits within 1080, so y is 204, and x is 299+1-150 = 150.
    if (selection.bottom() + 1 + kGap + size.height() <= screen.bottom() + 1)
        y = selection.bottom() + 1 + kGap;
    else if (selection.top() - kGap - size.height() >= screen.top())
        y = selection.top() - kGap - size.height();
    else
        y = selection.bottom() + 1 - kGap - size.height();
    const int x = selection.right() + 1 - size.width();
    // The max keeps each upper bound from falling below the lower one, as std::clamp requires,
    // when the bar is wider or taller than the screen; the bar then sits at the screen's left or
    // top.
    return QPoint(
        std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
        std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
}
