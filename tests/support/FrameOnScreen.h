#pragma once

#include "app/CMainFrame.h"
#include "tests/support/AppSession.h"

#include <QTest>

// The application running with its frame on the screen: started if it is not; false when it
// could not be.
inline bool runningWithFrame()
{
    CPravikApp *app = AfxGetApp();
    return app->m_pMainWnd ||
           (startApplication() && QTest::qWaitForWindowExposed(app->m_pMainWnd));
}
