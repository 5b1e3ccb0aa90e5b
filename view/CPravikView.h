#pragma once

#include "PicturePrinter.h"
#include "RegionSelection.h"
#include "SurfacePart.h"
#include "editor/Editor.h"
#include "platform/gdi/WinGdi.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QRegion>
#include <optional>
#include <vector>

class CMainFrame;
class OutputCover;
class QLineEdit;
class QScrollBar;
class CPravikDoc;

// The view of the picture in the main frame, and in capture mode the full-screen surface on
// which a region is selected. It renders into a backing surface in device pixels: erasing and
// drawing happen there, window device contexts draw there directly, and painting only copies
// the surface to the screen.
class CPravikView : public QAbstractScrollArea {
    Q_OBJECT

public:
    CPravikView();
    ~CPravikView() override;

    CPravikDoc *GetDocument() const;

    void OnDraw(HDC dc);

    // The print commands: 打印, direct printing and 打印预览.
    BOOL HasCommand(UINT id) const;
    BOOL OnCmdMsg(UINT id);
    const PicturePrinter &Printer() const { return m_printer; }
    BOOL OnEraseBkgnd(HDC dc);
    // The scroll size last set: the picture's, 1 x 1 in capture mode, 0 x 0 until first set.
    SIZE GetTotalSize() const { return m_total; }

    // A device context that draws straight onto the surface, outside painting.
    HDC GetDC();
    void ReleaseDC(HDC dc);
    // Marks the whole client area to be erased and drawn anew.
    void Invalidate();
    // Applies the frame's capture mode: no border and no scroll bars while it lasts.
    void OnNcCalcSize();

    // Region selection in capture mode, on this view's surface.
    RegionSelection &Selection() { return m_selection; }

    // The editing tools, outside capture mode.
    Editor &GetEditor() { return m_editor; }
    const Editor &GetEditor() const { return m_editor; }
    // Makes `tool` the editing tool (the commands of 标注).
    void SetTool(UINT tool);
    // What is being typed becomes its text mark now, whether the field has the focus or not.
    void FinishTyping();
    // Marks `areas` of the picture (picture pixels) to be drawn anew, and only those.
    void InvalidatePicture(const QVector<QRectF> &areas);
    // Where the picture's top-left pixel lies in client coordinates (device pixels): 10 pixels
    // into the view, less the scrolling.
    QPoint PictureOrigin() const;
    // The picture pixel at the view's top-left corner, where pasted pictures go.
    QPointF VisibleCorner() const;
    // Outlines the words read from the picture of `generation` (picture pixels) while the
    // picture is of that generation: no longer once its pixels change (rotated, redacted,
    // cropped, undone, captured anew); none: no outlines. A click on one with the select tool
    // says which.
    void ShowWords(const QVector<QRect> &boxes, quint64 generation);

signals:
    void WordClicked(int index);

public:
    // A size as the status bar and the labels of region selection write it: "1350 x 750".
    static QString SizeText(int width, int height);

    // In capture mode, where the desktop does not place our windows: `panel` drawn over the
    // surface at `at` (screen pixels), in place of one it showed before; none (null) takes it
    // away. Its area on the surface.
    QRect ShowOverPanel(QWidget *panel, QPoint at);
    // What is drawn over the surface, and where; null and empty for nothing.
    const QImage &Overlay() const { return m_overlay; }
    QRect OverlayArea() const { return m_overlayArea; }

    // The surface in device pixels, as the screen shows it once painted: in capture mode the
    // whole desktop in screen pixels, of which this window shows one output where a window of
    // its own shows each other.
    const QImage &Surface() const { return m_surface; }
    // Client coordinates in device pixels for a position in the viewport.
    QPoint ToDevice(QPointF viewportPosition) const;
    QPoint EventPosition(const QMouseEvent *event) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // In capture mode a double-click's second press is a press like the first.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Picture files dropped on the window open as Open opens them.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CMainFrame *Frame() const;
    bool CaptureMode() const;
    void SetScrollSizes(SIZE total);
    void PageByTenth(QScrollBar *bar, int action, LONG total);
    POINT CursorClientPos() const;
    // Erases and draws the surface anew if it was invalidated.
    void RenderInvalid();
    void SurfaceChanged(const QRect &device);
    // What the viewport shows of the surface.
    SurfacePart Shown() const;
    // The surface made the size it shows: the viewport's, or in capture mode the whole desktop.
    void FitSurface();

    // The picture pixel under a client position (device pixels), outside capture mode: its
    // centre, as a point the marks are drawn at.
    QPointF PicturePoint(QPoint client) const;
    // Draws the marks and the editor's outlines over the rendered surface, within `area`
    // (device pixels).
    void PaintMarks(const QRegion &area);

    // The text tool: a typing field at `point` (picture pixels) where input methods work.
    void StartTyping(QPointF point);
    // The picture, marks drawn in, dragged out to another program: as PNG data and as a file.
    void DragOut();

    Editor m_editor;
    PicturePrinter m_printer;
    RegionSelection m_selection;
    QLineEdit *m_typing = nullptr;
    // Made once: every new cursor picture would become another cursor on the X server.
    const QCursor m_targetCursor;
    QImage m_surface;
    // In capture mode: this window's part of the desktop, and the windows of the other parts.
    std::optional<SurfacePart> m_capturePart;
    std::vector<OutputCover *> m_covers;
    QImage m_overlay;
    QRect m_overlayArea;
    BOOL m_bInvalid = FALSE;
    QRegion m_dirty; // device pixels to draw anew, short of the whole surface
    QVector<QRect> m_words; // the words read from the picture, outlined
    quint64 m_wordsGeneration = 0; // ...while the picture is still of this generation
    SIZE m_total = {0, 0};
};
