#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <unistd.h>
#include <vector>

// A test counts and ends only what it started: the processes it starts, and those they start in
// turn (detached ones too: a helper forked twice into a session of its own), carry a mark in
// their environment, set here before main() so that every one of them inherits it. The user's
// own programs of the same name, on any display, are never touched.
inline const QByteArray kTestMark = "ONDRAVA_TEST_OWNER=" + QByteArray::number(getpid());
inline const bool kTestMarkSet = qputenv("ONDRAVA_TEST_OWNER", QByteArray::number(getpid()));

// The ids of the processes carrying this test's mark that run `name`: the process name, or with
// `commandLine` anything in the command line (a process name is cut to 15 characters).
inline std::vector<pid_t> ownProcesses(const QString &name, bool commandLine = false)
{
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::vector<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toInt(&isNumber));
        if (!isNumber || pid == getpid())
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        if (!read(dir + QStringLiteral("/environ")).split('\0').contains(kTestMark))
            continue;
        const QByteArray named = commandLine ? read(dir + QStringLiteral("/cmdline")).replace('\0', ' ')
                                             : read(dir + QStringLiteral("/comm")).trimmed();
        if (commandLine ? named.contains(name.toUtf8()) : named == name.toUtf8())
            pids.push_back(pid);
    }
    return pids;
}

// How many of this test's processes run `name` (see ownProcesses).
inline int countProcesses(const QString &name, bool commandLine = false)
{
    return int(ownProcesses(name, commandLine).size());
}

// Ends this test's processes that run `name` (SIGTERM, then SIGKILL for those still there after
// ten seconds); true when none is left.
inline bool endOwnProcesses(const QString &name)
{
    for (const pid_t pid : ownProcesses(name))
        kill(pid, SIGTERM);
    if (QTest::qWaitFor([&] { return ownProcesses(name).empty(); }, 10000))
        return true;
    for (const pid_t pid : ownProcesses(name))
        kill(pid, SIGKILL);
    return QTest::qWaitFor([&] { return ownProcesses(name).empty(); }, 5000);
}

// Sends `signal` to `process` alone; false when it does not run. (A process id of 0, which a
// process that has ended reports, would signal the whole process group: the test run itself.)
inline bool signalProcess(const QProcess &process, int signal)
{
    const qint64 pid = process.processId();
    return pid > 0 && kill(pid_t(pid), signal) == 0;
}
