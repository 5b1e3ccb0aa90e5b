#include "RemoteControl.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <cmath>

namespace {

// A region waits for the user's two clicks, however long they take.
constexpr int kAnswerTimeoutMs = 24 * 3600 * 1000;

} // namespace

bool RemoteControl::registerService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus.registerService(QString::fromLatin1(kService))) {
        bus.unregisterObject(QString::fromLatin1(kPath));
        return false;
    }
    m_registered = true;
    return true;
}

RemoteControl::~RemoteControl()
{
    // Without the Qt application the bus connection is gone too.
    if (!m_registered || !QCoreApplication::instance())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(kService));
    bus.unregisterObject(QString::fromLatin1(kPath));
}

void RemoteControl::Desktop(double delay, const QString &output, bool clipboard,
                            const QDBusMessage &message)
{
    capture(CommandLine::Capture::Desktop, delay, output, clipboard, message);
}

void RemoteControl::Window(double delay, const QString &output, bool clipboard,
                           const QDBusMessage &message)
{
    capture(CommandLine::Capture::Window, delay, output, clipboard, message);
}

void RemoteControl::Region(double delay, const QString &output, bool clipboard,
                           const QDBusMessage &message)
{
    capture(CommandLine::Capture::Region, delay, output, clipboard, message);
}

void RemoteControl::capture(CommandLine::Capture kind, double delay, const QString &output,
                            bool clipboard, const QDBusMessage &message)
{
    message.setDelayedReply(true);
    const QDBusMessage pending = message;
    // A path must name a file, and this program's directory is not the caller's.
    const bool usable = std::isfinite(delay) && delay >= 0 && delay <= 86400 &&
                        (output.isEmpty() || output == QLatin1String("-") ||
                         QFileInfo(output).isAbsolute());
    if (!usable) {
        QDBusConnection::sessionBus().send(
            message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("invalid options")));
        return;
    }
    CommandLine::Options options;
    options.capture = kind;
    options.delay = delay;
    options.output = output;
    options.clipboard = clipboard;
    CaptureCommand::captureHere(options, [pending](const CaptureCommand::Result &result) {
        QDBusConnection::sessionBus().send(
            pending.createReply(QVariantList{result.status, result.message, result.png}));
    });
}

std::optional<CaptureCommand::Result> RemoteControl::request(const CommandLine::Options &options)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)))
        return std::nullopt;
    const char *method = options.capture == CommandLine::Capture::Desktop  ? "Desktop"
                         : options.capture == CommandLine::Capture::Window ? "Window"
                                                                            : "Region";
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QString::fromLatin1(kService), QString::fromLatin1(method));
    const QString output = options.output.isEmpty() || options.output == QLatin1String("-")
                               ? options.output
                               : QFileInfo(options.output).absoluteFilePath();
    call << options.delay << output << options.clipboard;
    const QDBusMessage answer = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 3)
        return CaptureCommand::Result{
            1, QStringLiteral("ondrava: the running Ondrava did not answer: %1")
                   .arg(answer.errorMessage()),
            {}};
    const QVariantList values = answer.arguments();
    return CaptureCommand::Result{values[0].toInt(), values[1].toString(),
                                  values[2].toByteArray()};
}
