#pragma once

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"

#include <QTest>

// Starts the application as the program does with no file named, inside the test's own Qt
// application; true when start-up succeeded.
inline bool startApplication()
{
    int argc = 1;
    char name[] = "ondrava";
    char *argv[] = {name, nullptr};
    return AfxGetApp()->InitInstance(argc, argv);
}

// The application running with its frame on the screen: started if it is not; false when it
// could not be.
inline bool runningWithFrame()
{
    CPravikApp *app = AfxGetApp();
    return app->m_pMainWnd || (startApplication() && QTest::qWaitForWindowExposed(app->m_pMainWnd));
}
