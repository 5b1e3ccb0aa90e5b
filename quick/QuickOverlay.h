#pragma once

#include "SelectionFrame.h"
#include "editor/Editor.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class CPravikDoc;
class QKeyEvent;
class QLineEdit;
class QPainter;
class QuickSurface;
class QuickToolBar;

// Quick capture in place: the frozen screen, dimmed outside the selection, over every output.
// Before the first press the window under the pointer is outlined and a click takes it; a drag
// selects a region, which then moves, resizes by its handles and by keys, and is marked up with
// the editor's tools on one document of the whole frozen screen (so marks stay where they are on
// the screen as the selection changes). It ends by saying what the user chose, with the
// selection's picture, marks drawn in; then it goes away.
class QuickOverlay : public QObject {
    Q_OBJECT

public:
    // `snapshot`: the whole desktop in screen pixels; `windows`: the other programs' windows on
    // it (screen pixels, topmost first).
    QuickOverlay(const QImage &snapshot, std::vector<QRect> windows);
    ~QuickOverlay() override;

    // Covers every output with the frozen screen and takes the keyboard.
    void Show();

    const SelectionFrame &Selection() const { return m_selection; }
    CPravikDoc &Document() { return *m_doc; }
    Editor &Tools() { return m_editor; }
    QuickToolBar *ToolBar() const { return m_toolBar; }
    const std::vector<QuickSurface *> &Surfaces() const { return m_surfaces; }
    // The window outlined before the first press; empty for none.
    QRect OutlinedWindow() const { return m_outlined; }
    // The selection's pixels with the marks drawn in: what is copied, saved and pinned.
    QImage Picture() const;

    // What the surfaces hand on, in screen pixels.
    void Press(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void Move(QPoint p, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void Release(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void DoubleClick(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // Whether the key was the overlay's.
    bool Key(QKeyEvent *event);
    // Paints `area` (screen pixels) with `painter`, which draws in screen pixels.
    void Paint(QPainter &painter, const QRect &area) const;

    // A toolbar button or its key: a tool or style of 标注, ID_EDIT_UNDO, ID_EDIT_REDO, or an
    // ending (see Finished).
    void Command(unsigned id);

protected:
    // Return in the typing field ends the typing, Esc drops what was typed: neither goes on to
    // copy the selection or leave it.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The overlay ends: `how` is ID_EDIT_COPY, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_CAPTURE_PIN or
    // ID_IMAGE_OCR with the selection's `picture` (its top-left at `at`), or 0 when left without
    // one. Sent once; the overlay deletes itself afterwards.
    void Finished(unsigned how, const QImage &picture, QPoint at);

private:
    // What is lit (not dimmed): the selection, the one being dragged, or the window outlined.
    QRect Lit() const;
    // Everything that the lit area, its outline, handles and size label cover, for repainting.
    QRect Decorated(const QRect &lit) const;
    void Changed(const QRect &area);
    void ChangedPicture(const QVector<QRectF> &areas);
    // Repaints the decorated areas of `before` and of the lit area now.
    void LitChanged(const QRect &before);
    void SetTool(unsigned tool);
    void PlaceToolBar();
    void ShowInfo(QPoint p);
    void StartTyping(QPoint p);
    void FinishTyping();
    // Back to choosing a region: the selection goes, the marks stay.
    void Reselect();
    void End(unsigned how);

    std::unique_ptr<CPravikDoc> m_doc;
    Editor m_editor;
    SelectionFrame m_selection;
    std::vector<QRect> m_windows;
    std::vector<QuickSurface *> m_surfaces;
    QuickToolBar *m_toolBar = nullptr;
    QPointer<QLineEdit> m_typing;
    QRect m_outlined;
    // A press that may become a drag of a new selection, or a click on the outlined window.
    std::optional<QPoint> m_pressedAt;
    QPoint m_pointer;
    bool m_drawing = false;
    bool m_ended = false;
};
