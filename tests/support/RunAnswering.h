#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

// What a program run to its end gave: its exit status (-1 when it crashed or had to be
// stopped), its standard output and its standard error.
struct Run {
    int status = -1;
    QByteArray out;
    QString err;
};

// Runs `program` to its end (stopped after `timeoutMs`) while this process keeps answering: it
// may be the running Ondrava the command talks to.
inline Run runAnswering(const QString &program, const QStringList &arguments,
                        const QProcessEnvironment &environment =
                            QProcessEnvironment::systemEnvironment(),
                        int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        process.waitForFinished(10);
        run.out += process.readAllStandardOutput();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out += process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}
