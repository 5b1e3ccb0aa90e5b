#pragma once

#include "RunAnswering.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// The program's command line, run on the test's X display (ONDRAVA_BINARY is the program).
inline QProcessEnvironment x11Environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

// Runs the program with `arguments` to its end while this process keeps answering.
inline Run ondrava(const QStringList &arguments, int timeoutMs = 60000)
{
    return runAnswering(ONDRAVA_BINARY, arguments, x11Environment(), timeoutMs);
}

// Waits until a program of its own shows capture mode: the focused window covers the screen.
inline bool waitForCaptureModeElsewhere(const QByteArray &screen = "1920x1080")
{
    return QTest::qWaitFor(
        [&] {
            QProcess geometry;
            geometry.start("xdotool", {"getwindowfocus", "getwindowgeometry"});
            geometry.waitForFinished();
            return geometry.readAllStandardOutput().contains(screen);
        },
        20000);
}
