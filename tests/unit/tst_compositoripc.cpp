// What sway's socket is asked, against a peer that answers as a compositor would, or hangs,
// lies about its length or goes away: every answer that is not a tree is no window, and no wait
// outlasts the bound of a compositor that stalls.

#include "platform/wayland/CompositorIpc.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray i3Message(quint32 length, const QByteArray &payload)
{
    QByteArray message("i3-ipc");
    const quint32 header[2] = {length, 4};
    message.append(reinterpret_cast<const char *>(header), sizeof header);
    return message + payload;
}

// Listens at `path`; the first connection gets `answer` once the request is in, then is held
// open until the peer is destroyed (a stalling compositor) or closed at once.
class FakeCompositor {
public:
    FakeCompositor(const QString &path, const QByteArray &answer, bool hold)
    {
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        listen(m_listener, 1);
        m_thread = std::thread([this, answer, hold] {
            const int peer = accept(m_listener, nullptr, nullptr);
            if (peer < 0)
                return;
            char request[14];
            if (read(peer, request, sizeof request) > 0 && !answer.isEmpty())
                (void)!write(peer, answer.constData(), size_t(answer.size()));
            while (hold && !m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            close(peer);
        });
    }
    ~FakeCompositor()
    {
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }

private:
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestCompositorIpc : public QObject {
    Q_OBJECT

private slots:
    void swayAnswers_data();
    void swayAnswers();
};

void TestCompositorIpc::swayAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<QRect>("expected");
    const QByteArray tree = R"({"type":"root","nodes":[{"type":"output","nodes":[
        {"type":"con","focused":false,"rect":{"x":0,"y":0,"width":10,"height":10}},
        {"type":"con","focused":true,"rect":{"x":40,"y":30,"width":640,"height":480}}]}]})";
    QTest::newRow("a tree with a focused window")
        << i3Message(quint32(tree.size()), tree) << false << QRect(40, 30, 640, 480);
    QTest::newRow("silent") << QByteArray() << true << QRect();
    QTest::newRow("a header and then nothing")
        << i3Message(quint32(tree.size()), {}) << true << QRect();
    QTest::newRow("cut short") << i3Message(quint32(tree.size()), tree.left(20)) << false
                               << QRect();
    QTest::newRow("a length no tree has") << i3Message(0x7FFFFFFF, tree) << true << QRect();
    QTest::newRow("not i3's magic") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << false
                                    << QRect();
    QTest::newRow("no tree in it") << i3Message(5, "hello") << false << QRect();
}

void TestCompositorIpc::swayAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, hold);
    QFETCH(QRect, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("sway-ipc.sock");
    const FakeCompositor compositor(path, answer, hold);
    qputenv("SWAYSOCK", QFile::encodeName(path));
    QElapsedTimer clock;
    clock.start();
    const std::optional<QRect> window = CompositorIpc::focusedWindow();
    // A compositor that stalls costs its bound (2 s), not the test's.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(window.value_or(QRect()), expected);
}

QTEST_GUILESS_MAIN(TestCompositorIpc)
#include "tst_compositoripc.moc"
