#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

// An Xvfb of a test's own, on the first free display from :150 with `arguments` after the
// display's name; ended with the object. display() is -1 where it did not come up within 5 s.
class OwnXServer {
public:
    explicit OwnXServer(const QStringList &arguments)
    {
        int number = 150;
        while (number < 200 && QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            ++number;
        m_server.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral(":%1").arg(number)} +
                                                   arguments);
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        for (int i = 0; i < 200 && !QFile::exists(socket); ++i)
            QThread::msleep(25);
        if (QFile::exists(socket))
            m_display = number;
    }
    OwnXServer(const OwnXServer &) = delete;
    OwnXServer &operator=(const OwnXServer &) = delete;
    ~OwnXServer()
    {
        m_server.terminate();
        m_server.waitForFinished();
    }

    int display() const { return m_display; }

private:
    QProcess m_server;
    int m_display = -1;
};
