#pragma once

#include "tests/support/Processes.h"

#include <QProcess>
#include <QTest>

// Another program (xclip) takes the clipboard; true once the helper that kept a copied picture
// has stepped down and ended.
inline bool takeClipboardFromTheHelper()
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-i"});
    xclip.write("text");
    xclip.closeWriteChannel();
    return xclip.waitForFinished() &&
           QTest::qWaitFor([] { return countProcesses("ondrava-clipboard", true) == 0; }, 5000);
}
