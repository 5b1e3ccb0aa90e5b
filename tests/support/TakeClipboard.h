#pragma once

#include <QProcess>
#include <QTest>
#include <unistd.h>

// Another program (xclip) takes the clipboard; true once the helper that kept a copied picture
// has stepped down and ended.
inline bool takeClipboardFromTheHelper()
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-i"});
    xclip.write("text");
    xclip.closeWriteChannel();
    const QStringList ours = {"-U", QString::number(getuid()), "-f", "ondrava-clipboard"};
    return xclip.waitForFinished() &&
           QTest::qWaitFor([&] { return QProcess::execute("pgrep", ours) == 1; }, 5000);
}
