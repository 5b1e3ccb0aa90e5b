#pragma once

#include <QProcess>
#include <csignal>
#include <unistd.h>

// How many processes of this user run `name`: the process name, or with `commandLine` anything
// in the command line (a process name is cut to 15 characters).
inline int countProcesses(const QString &name, bool commandLine = false)
{
    QProcess pgrep;
    pgrep.start("pgrep", {"-U", QString::number(getuid()), commandLine ? "-f" : "-x", name});
    pgrep.waitForFinished();
    return int(pgrep.readAllStandardOutput().count('\n'));
}

// Sends `signal` to `process` alone; false when it does not run. (A process id of 0, which a
// process that has ended reports, would signal the whole process group: the test run itself.)
inline bool signalProcess(const QProcess &process, int signal)
{
    const qint64 pid = process.processId();
    return pid > 0 && kill(pid_t(pid), signal) == 0;
}
