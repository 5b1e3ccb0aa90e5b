#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The hung file system (hung_file_system.cpp, HUNG_FILE_SYSTEM) mounted on a folder of its own
// while this lives: file() is a regular file whose read never returns. When it goes, the server
// is killed, which fails the reads it held, and the folder unmounted.
class HungMount {
public:
    HungMount()
    {
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start(HUNG_FILE_SYSTEM, {"-f", m_folder.path()});
        m_mounted = m_server.waitForStarted() &&
                    QTest::qWaitFor([this] { return QFileInfo(file()).isFile(); }, 10000);
    }
    ~HungMount()
    {
        m_server.kill();
        m_server.waitForFinished();
        QProcess::execute("fusermount3", {"-u", "-z", m_folder.path()});
    }

    bool mounted() const { return m_mounted; }
    QString file() const { return m_folder.filePath("hung.png"); }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    bool m_mounted = false;
};
