/*
 * Asks sway or Hyprland, over their UNIX sockets, where windows lie; the environment picks the
 * compositor, and sway is asked first. Connection wraps one stream socket, where each wait for an
 * answer is cut off after kTimeoutMs. For sway, swayTree sends i3's GET_TREE and reads a 14-byte
 * header and then the JSON tree it announces, which focusedIn and visibleIn walk. For Hyprland,
 * each question opens a connection of its own and the answer is read until Hyprland closes it. Any
 * failure along the way ends in an empty object and so in no answer.
 */
#include "CompositorIpc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A compositor that stalls must not hang us.
constexpr int kTimeoutMs = 2000;
// A tree is kilobytes; anything near this is not one.
constexpr qint64 kMaxAnswer = 64 << 20;

// A connection to a compositor's socket in which every wait is bounded.
class Connection {
public:
    // The path must fit in sun_path with room for the terminating zero, which the zeroed address
    // supplies; otherwise m_fd stays -1 and every send and receive fails.
    explicit Connection(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
            return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // SOCK_CLOEXEC keeps the socket out of any child process.
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A failed connect leaves the same state as no socket at all.
        if (m_fd >= 0 &&
            connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Loops until every byte is written, retrying interrupted calls; MSG_NOSIGNAL turns a peer
    // that has gone into a failed send rather than a SIGPIPE.
    bool send(const QByteArray &data)
    {
        for (qsizetype sent = 0; m_fd >= 0 && sent < data.size();) {
            const ssize_t n =
                ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return m_fd >= 0;
    }

    // Up to `size` bytes: fewer where the peer closes the connection or goes quiet.
    QByteArray receive(qint64 size)
    {
        QByteArray data;
        char buffer[65536];
        // The timeout is per poll, not for the whole read: a peer sending a little every second
        // can keep this loop going.
        while (m_fd >= 0 && data.size() < size) {
            pollfd readable{m_fd, POLLIN, 0};
            const int ready = poll(&readable, 1, kTimeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            const ssize_t n =
                read(m_fd, buffer, size_t(std::min<qint64>(size - data.size(), sizeof buffer)));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero is the peer closing the connection.
            if (n <= 0)
                break;
            data.append(buffer, n);
        }
        return data;
    }

private:
    int m_fd = -1;
};

// A missing key reads as 0.
QRect rectOf(const QJsonObject &rect)
{
    return QRect(rect[QLatin1String("x")].toInt(), rect[QLatin1String("y")].toInt(),
                 rect[QLatin1String("width")].toInt(), rect[QLatin1String("height")].toInt());
}

// The focused container holding a window, depth first; its rectangle includes its borders and
// title bar.
std::optional<QRect> focusedIn(const QJsonObject &node)
{
    // Only a focused container counts; a focused workspace or output is passed over and its
    // children searched, the first match winning.
    const QString type = node[QLatin1String("type")].toString();
    if (node[QLatin1String("focused")].toBool() &&
        (type == QLatin1String("con") || type == QLatin1String("floating_con")))
        return rectOf(node[QLatin1String("rect")].toObject());
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node[QLatin1String(children)].toArray())
            if (std::optional<QRect> found = focusedIn(child.toObject()))
                return found;
    }
    return std::nullopt;
}

// The windows (views) sway shows, in `tiled` and, bottom first, `floating`; our own passed over.
void visibleIn(const QJsonObject &node, bool floating, std::vector<QRect> &tiled,
               std::vector<QRect> &floatingOnes)
{
    // Only nodes carrying a pid are counted, and only when sway marks them visible.
    if (node[QLatin1String("visible")].toBool() && node.contains(QLatin1String("pid")) &&
        node[QLatin1String("pid")].toInteger() != QCoreApplication::applicationPid())
        (floating ? floatingOnes : tiled).push_back(rectOf(node[QLatin1String("rect")].toObject()));
    for (const QJsonValue child : node[QLatin1String("nodes")].toArray())
        visibleIn(child.toObject(), floating, tiled, floatingOnes);
    // Everything under floating_nodes counts as floating, however deep.
    for (const QJsonValue child : node[QLatin1String("floating_nodes")].toArray())
        visibleIn(child.toObject(), true, tiled, floatingOnes);
}

} // namespace

bool CompositorIpc::tellsWindows()
{
    // Only the environment is checked; the socket may still not answer.
    return !qEnvironmentVariableIsEmpty("SWAYSOCK") ||
           !qEnvironmentVariableIsEmpty("HYPRLAND_INSTANCE_SIGNATURE");
}

std::vector<QRect> CompositorIpc::visibleWindows()
{
    const QByteArray sway = qgetenv("SWAYSOCK");
    if (sway.isEmpty())
        return {};
    std::vector<QRect> tiled, floating;
    visibleIn(swayTree(QString::fromLocal8Bit(sway)), false, tiled, floating);
    // Floating windows reversed to put the topmost first, then the tiled ones: floating [A, B] and
    // tiled [C] give [B, A, C].
    std::vector<QRect> windows(floating.rbegin(), floating.rend());
    windows.insert(windows.end(), tiled.begin(), tiled.end());
    return windows;
}

std::optional<QRect> CompositorIpc::focusedWindow()
{
    const QByteArray sway = qgetenv("SWAYSOCK");
    // Where both variables are set, sway is the one asked.
    if (!sway.isEmpty())
        return focusedIn(swayTree(QString::fromLocal8Bit(sway)));
    const QByteArray hyprland = qgetenv("HYPRLAND_INSTANCE_SIGNATURE");
    if (!hyprland.isEmpty()) {
        // Newer Hyprland keeps its sockets in the runtime directory, older ones in /tmp.
        for (const QString &base :
             {QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")), QStringLiteral("/tmp")}) {
            const QString directory =
                base + QStringLiteral("/hypr/") + QString::fromLocal8Bit(hyprland);
            // The first base with an existing directory wins; an unset runtime directory is
            // skipped.
            if (!base.isEmpty() && QDir(directory).exists())
                return hyprlandFocusedWindow(directory);
        }
    }
    return std::nullopt;
}

QJsonObject CompositorIpc::swayTree(const QString &path)
{
    Connection connection(path);
    // "i3-ipc", payload length and message type (4: GET_TREE) in native byte order.
    constexpr quint32 kGetTree = 4;
    // 14 bytes: the 6-byte magic, a payload length of 0 and the message type.
    QByteArray request("i3-ipc");
    const quint32 header[2] = {0, kGetTree};
    request.append(reinterpret_cast<const char *>(header), sizeof header);
    if (!connection.send(request))
        return {};
    // The reply's header has the same 14-byte shape, its payload length at offset 6.
    const QByteArray reply = connection.receive(14);
    if (reply.size() != 14 || !reply.startsWith("i3-ipc"))
        return {};
    quint32 length;
    memcpy(&length, reply.constData() + 6, sizeof length);
    // Checked before any read, so a length field of garbage does not start a 4 GB read.
    if (length > kMaxAnswer)
        return {};
    const QByteArray tree = connection.receive(length);
    // A short read (closed or silent peer) gives no answer rather than a truncated tree.
    if (tree.size() != qsizetype(length))
        return {};
    return QJsonDocument::fromJson(tree).object();
}

std::optional<QRect> CompositorIpc::hyprlandFocusedWindow(const QString &directory)
{
    // One request per connection; the answer ends when Hyprland closes it.
    auto ask = [&](const QByteArray &request) {
        Connection connection(directory + QStringLiteral("/.socket.sock"));
        if (!connection.send(request))
            return QJsonObject();
        // Read up to kMaxAnswer; a close or kTimeoutMs of silence ends it, and JSON that does not
        // parse gives an empty object.
        return QJsonDocument::fromJson(connection.receive(kMaxAnswer)).object();
    };
    const QJsonObject window = ask("j/activewindow");
    const QJsonArray at = window[QLatin1String("at")].toArray();
    const QJsonArray size = window[QLatin1String("size")].toArray();
    // Without a two-element position and size, or with a width of 0 or less, there is no window to
    // report.
    if (at.size() != 2 || size.size() != 2 || size[0].toInt() <= 0)
        return std::nullopt;
    // Its borders lie outside the window's own rectangle.
    const int border = ask("j/getoption general:border_size")[QLatin1String("int")].toInt();
    return QRect(at[0].toInt(), at[1].toInt(), size[0].toInt(), size[1].toInt())
        .adjusted(-border, -border, border, border);
}
