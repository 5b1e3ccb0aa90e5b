#pragma once

#include "platform/gdi/WinTypes.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class CPravikView;
class QLabel;
class MagnifierPicture;

// The pixel-info and magnifier window shown during region selection: which mouse button does
// what, the colour under the pointer, and the 30 x 30 pixels around it enlarged. Its window
// (dialog template 135) exists from Create() until DestroyWindow() and is shown only by the
// application's MoveInfoWindow, never activated.
class CSnapInfoDlg {
public:
    enum Control {
        IDC_RED = 1002,
        IDC_GREEN = 1003,
        IDC_BLUE = 1004,
        IDC_PICTURE = 1008,
        IDC_LEFT = 1009,
        IDC_RIGHT = 1010
    };

    CSnapInfoDlg();
    CSnapInfoDlg(const CSnapInfoDlg &) = delete;
    CSnapInfoDlg &operator=(const CSnapInfoDlg &) = delete;
    ~CSnapInfoDlg();

    bool Create();
    void DestroyWindow();
    QWidget *window() const { return m_window; }
    QString ControlText(int id) const;

    void ShowPixelColour(COLORREF colour);
    void SetMouseHint(int state);
    // Enlarges the view's 30 x 30 pixels around (x, y), kept on the screen, onto the picture.
    void DrawMagnifier(int x, int y);
    // The same from `screen`, a device context of the whole screen's pixels.
    void DrawMagnifier(int x, int y, HDC screen);
    const QImage &Magnified() const;
    // The view's square that DrawMagnifier enlarges for a pointer at (x, y).
    static QRect MagnifierSource(int x, int y, SIZE screen);

    // Places the window with its top-left corner at (x, y) in screen pixels and shows it above
    // everything without activating it, as a part of `cover` (the full-screen window of capture
    // mode) where there is one and all screens have one scale; or hides it, parked at (0, 0).
    void ShowAt(int x, int y, QWidget *cover);
    void Hide();
    // `cover` is going away: the window, if shown as a part of it, becomes its own again, hidden.
    void Leave(QWidget *cover);
    // Where the desktop does not place our windows: the window drawn over the view's capture
    // surface at (x, y) instead; its place there is m_rcInfo. The end of capture mode takes it
    // away.
    void ShowOn(CPravikView *view, int x, int y);

    RECT m_rcInfo = {0, 0, 0, 0};
    int m_nHintState = 0;

private:
    void UpdateRect();

    QPointer<QWidget> m_window; // its own, or the cover's once shown over it
    Qt::WindowFlags m_flags;    // as a window of its own
    QLabel *m_labels[6] = {};
    MagnifierPicture *m_picture = nullptr;
};
