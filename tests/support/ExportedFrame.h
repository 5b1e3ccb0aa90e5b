#pragma once

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "platform/wayland/ExportedWindow.h"
#include "tests/support/FrameOnScreen.h"

#include <QTest>

// The portals' dialogs stand on our window: it is exported to them by a handle (xdg-foreign),
// and only while it is shown.
inline void checkFrameExportedWhileShown()
{
    QVERIFY(runningWithFrame());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    const QString named = ExportedWindow(frame->windowHandle()).parentWindow();
    QVERIFY2(named.startsWith("wayland:") && named.size() > 8, qPrintable(named));
    frame->hide();
    QCOMPARE(ExportedWindow(frame->windowHandle()).parentWindow(), QString());
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
}
