#include "TypingField.h"

#include "document/Mark.h"

#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

TypingField::TypingField(QWidget *parent, const Mark &style, QPoint at, qreal ratio, int width)
    : QLineEdit(parent)
{
    QFont font(Mark::fontFamily());
    font.setPixelSize(std::max(8, int(style.fontSize / ratio)));
    setFont(font);
    setFrame(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, style.colour);
    setPalette(colours);
    // Its line at the top, not centred, and the field moved by the margins a line edit keeps
    // round its text (2 pixels across, 1 down, inside the contents its style gives a frameless
    // field).
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QStyleOptionFrame frameless;
    frameless.initFrom(this);
    frameless.lineWidth = 0;
    const QPoint contents =
        this->style()->subElementRect(QStyle::SE_LineEditContents, &frameless, this).topLeft();
    move(at - contents - QPoint(2, 1));
    resize(width, sizeHint().height());
}
