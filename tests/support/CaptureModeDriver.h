#pragma once

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "view/CPravikView.h"

#include <QProcess>
#include <QTest>

// Drives capture mode as a user does, on the test's X server: the region hotkey, then pointer
// moves, with xdotool.
namespace CaptureModeDriver {

inline bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

// Parks the pointer at `park` (so that the cursor drawn into the snapshot stays out of the way),
// presses the region hotkey and waits for the first full paint of a surface of `surface`.
inline bool enter(QSize surface, QPoint park)
{
    CPravikApp *app = AfxGetApp();
    return xdotool({"mousemove", QString::number(park.x()), QString::number(park.y())}) &&
           xdotool({"key", "ctrl+shift+0"}) &&
           QTest::qWaitFor([&] { return app->m_pMainWnd->Flow().selecting(); }, 5000) &&
           QTest::qWaitFor([&] { return app->m_pView->Surface().size() == surface; }, 5000) &&
           QTest::qWaitFor([&] { return bool(app->m_pView->Selection().m_bDrawn); }, 5000);
}

// Moves the pointer to (x, y) until the view has seen it there. Qt drops a motion to where it
// last saw the pointer, and a pointer that jumped while no window of ours was under it can be
// there already: then it steps aside and comes back.
inline bool moveTo(int x, int y)
{
    CPravikView *view = AfxGetApp()->m_pView;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt) {
            xdotool({"mousemove", QString::number(x + 3), QString::number(y + 3)});
            QTest::qWait(200);
        }
        xdotool({"mousemove", QString::number(x), QString::number(y)});
        if (QTest::qWaitFor(
                [&] {
                    return view->Selection().m_ptLast.x == x && view->Selection().m_ptLast.y == y;
                },
                1000))
            return true;
    }
    return false;
}

} // namespace CaptureModeDriver
