#include "CompositorIpc.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cstring>

namespace {

// A compositor that stalls must not hang us.
constexpr int kTimeoutMs = 2000;

// Reads until the peer has sent `size` bytes or gone quiet.
QByteArray readExactly(QLocalSocket &socket, qint64 size)
{
    QByteArray data;
    while (data.size() < size) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(kTimeoutMs))
            break;
        data += socket.read(size - data.size());
    }
    return data;
}

QRect rectOf(const QJsonObject &rect)
{
    return QRect(rect[QLatin1String("x")].toInt(), rect[QLatin1String("y")].toInt(),
                 rect[QLatin1String("width")].toInt(), rect[QLatin1String("height")].toInt());
}

// The focused container holding a window, depth first; its rectangle includes its borders and
// title bar.
std::optional<QRect> focusedIn(const QJsonObject &node)
{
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
    if (node[QLatin1String("visible")].toBool() && node.contains(QLatin1String("pid")) &&
        node[QLatin1String("pid")].toInteger() != QCoreApplication::applicationPid())
        (floating ? floatingOnes : tiled).push_back(rectOf(node[QLatin1String("rect")].toObject()));
    for (const QJsonValue child : node[QLatin1String("nodes")].toArray())
        visibleIn(child.toObject(), floating, tiled, floatingOnes);
    for (const QJsonValue child : node[QLatin1String("floating_nodes")].toArray())
        visibleIn(child.toObject(), true, tiled, floatingOnes);
}

} // namespace

bool CompositorIpc::tellsWindows()
{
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
    std::vector<QRect> windows(floating.rbegin(), floating.rend());
    windows.insert(windows.end(), tiled.begin(), tiled.end());
    return windows;
}

std::optional<QRect> CompositorIpc::focusedWindow()
{
    const QByteArray sway = qgetenv("SWAYSOCK");
    if (!sway.isEmpty())
        return focusedIn(swayTree(QString::fromLocal8Bit(sway)));
    const QByteArray hyprland = qgetenv("HYPRLAND_INSTANCE_SIGNATURE");
    if (!hyprland.isEmpty()) {
        // Newer Hyprland keeps its sockets in the runtime directory, older ones in /tmp.
        for (const QString &base :
             {QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")), QStringLiteral("/tmp")}) {
            const QString directory =
                base + QStringLiteral("/hypr/") + QString::fromLocal8Bit(hyprland);
            if (!base.isEmpty() && QDir(directory).exists())
                return hyprlandFocusedWindow(directory);
        }
    }
    return std::nullopt;
}

QJsonObject CompositorIpc::swayTree(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kTimeoutMs))
        return {};
    // "i3-ipc", payload length and message type (4: GET_TREE) in native byte order.
    constexpr quint32 kGetTree = 4;
    QByteArray request("i3-ipc");
    const quint32 header[2] = {0, kGetTree};
    request.append(reinterpret_cast<const char *>(header), sizeof header);
    socket.write(request);
    const QByteArray reply = readExactly(socket, 14);
    if (reply.size() != 14 || !reply.startsWith("i3-ipc"))
        return {};
    quint32 length;
    memcpy(&length, reply.constData() + 6, sizeof length);
    // A tree is kilobytes; anything near this is not one.
    if (length > (64u << 20))
        return {};
    const QByteArray tree = readExactly(socket, length);
    if (tree.size() != qsizetype(length))
        return {};
    return QJsonDocument::fromJson(tree).object();
}

std::optional<QRect> CompositorIpc::hyprlandFocusedWindow(const QString &directory)
{
    // One request per connection; the answer ends when Hyprland closes it.
    auto ask = [&](const QByteArray &request) {
        QLocalSocket socket;
        socket.connectToServer(directory + QStringLiteral("/.socket.sock"));
        if (!socket.waitForConnected(kTimeoutMs))
            return QJsonObject();
        socket.write(request);
        QByteArray answer;
        while (socket.state() == QLocalSocket::ConnectedState &&
               socket.waitForReadyRead(kTimeoutMs))
            answer += socket.readAll();
        answer += socket.readAll();
        return QJsonDocument::fromJson(answer).object();
    };
    const QJsonObject window = ask("j/activewindow");
    const QJsonArray at = window[QLatin1String("at")].toArray();
    const QJsonArray size = window[QLatin1String("size")].toArray();
    if (at.size() != 2 || size.size() != 2 || size[0].toInt() <= 0)
        return std::nullopt;
    // Its borders lie outside the window's own rectangle.
    const int border = ask("j/getoption general:border_size")[QLatin1String("int")].toInt();
    return QRect(at[0].toInt(), at[1].toInt(), size[0].toInt(), size[1].toInt())
        .adjusted(-border, -border, border, border);
}
