#pragma once

#include <QLineEdit>

class Mark;

// Where the text tool's text is typed before it becomes a mark (input methods work here): a
// frameless field in the mark's font, size and colour whose text lies where the mark's will be.
class TypingField : public QLineEdit {
public:
    // `at`: the mark's top-left corner in `parent`'s coordinates; `ratio`: picture pixels per
    // pixel of `parent`; `width`: the field's width.
    TypingField(QWidget *parent, const Mark &style, QPoint at, qreal ratio, int width);
};
