#pragma once

#include <QWidget>
#include <map>

class QToolButton;

// Quick capture's toolbar beside the selection: one button a tool (the editor's, with their
// keys), the colour and width of new marks, undo and redo, then what becomes of the selection:
// read its text, pin it, save it, copy it, or leave. Its buttons never take the keyboard: the
// keys stay the overlay's.
class QuickToolBar : public QWidget {
    Q_OBJECT

public:
    explicit QuickToolBar(QWidget *parent);

    // Shows `tool` as the one in use; none checked for ID_MARK_SELECT.
    void SetTool(unsigned tool);
    // The button of command `id`; null for none.
    QToolButton *Button(unsigned id) const;

    // Where a bar of `size` goes for `selection` on `screen` (all in the same pixels): below the
    // selection, its right edge at the selection's; above it where there is no room below; inside
    // at the bottom where neither fits. Always on the screen.
    static QPoint Place(const QRect &selection, QSize size, const QRect &screen);

signals:
    // A button: a tool or style command of 标注, ID_EDIT_UNDO, ID_EDIT_REDO, ID_IMAGE_OCR,
    // ID_CAPTURE_PIN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_EDIT_COPY, or IDCANCEL.
    void Command(unsigned id);

private:
    std::map<unsigned, QToolButton *> m_buttons;
};
