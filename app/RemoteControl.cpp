#include "RemoteControl.h"

#include "CMainFrame.h"
#include "CPravikApp.h"
#include "document/CPravikDoc.h"
#include "view/CPravikView.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

// The call itself never times out on the bus: the caller bounds its own wait.
constexpr int kCallTimeoutMs = 24 * 3600 * 1000;
// A capture that asks nothing of the user is over within this much after its delay.
constexpr int kCaptureBoundMs = 10000;
// How often a command waiting for its answer asks whether its request is still to come, and
// how long the running program has to answer that (it answers between two requests): longer
// once it has said it works through requests before this one, which on a loaded machine may
// keep it from answering for a while.
constexpr int kCheckMs = 3000;
constexpr int kWaitingAnswerMs = 10000;
constexpr int kBusyAnswerMs = 30000;

const char kNoAnswer[] = "ondrava: the running Ondrava did not answer";

QDBusMessage methodCall(const char *method)
{
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(RemoteControl::kService), QString::fromLatin1(RemoteControl::kPath),
        QString::fromLatin1(RemoteControl::kService), QString::fromLatin1(method));
}

// The bus's own types, registered from this thread before the bus's thread may need them: left to
// be registered there, a reply could meet one not yet registered ("Trying to construct an
// instance of an invalid type").
void registerBusTypes()
{
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
    qRegisterMetaType<QDBusArgument>();
    qRegisterMetaType<QDBusVariant>();
    qRegisterMetaType<QDBusObjectPath>();
    qRegisterMetaType<QDBusSignature>();
    qRegisterMetaType<QDBusUnixFileDescriptor>();
    qRegisterMetaType<QDBusPendingCallWatcher *>();
}

// Whether a session bus may be there at all: its address, or the socket systemd's user session
// puts it at. Without either, asking would only cost the attempt (or an autolaunch).
bool busExpected()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// A file that every Ondrava offering the service holds a shared lock on, in the user's runtime
// folder: a command that can lock it alone has nobody to hand its capture to and asks no bus (a
// bus connection costs more than capturing a small screen, and a hung bus would stall it). Empty
// where there is no runtime folder.
QByteArray residentLock()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QByteArray() : runtime + "/ondrava-resident.lock";
}

// Whether an Ondrava may be offering the service to this user.
bool residentMayRun()
{
    const QByteArray lock = residentLock();
    if (lock.isEmpty())
        return true;
    const int fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return !alone;
}

bool serviceRuns(QDBusConnection &bus)
{
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QString::fromLatin1(RemoteControl::kService));
}

// Whether the caller of `message` is still on the bus to hear the answer.
std::function<bool()> callerStillThere(const QDBusMessage &message)
{
    return [sender = message.service()] {
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        return !bus || bus->isServiceRegistered(sender).value();
    };
}

} // namespace

RemoteControl::Claim RemoteControl::registerService()
{
    // Held before the name is ours, so that a command never misses it; waits out a command's
    // moment of holding it alone.
    const QByteArray lock = residentLock();
    if (!lock.isEmpty()) {
        m_residentLock = ::open(lock.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        while (m_residentLock >= 0 && flock(m_residentLock, LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    registerBusTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    Claim claim = Claim::Ours;
    if (!bus.isConnected() || !bus.registerObject(QString::fromLatin1(kPath), this,
                                                  QDBusConnection::ExportScriptableSlots)) {
        claim = Claim::NoBus;
    } else if (!bus.registerService(QString::fromLatin1(kService))) {
        bus.unregisterObject(QString::fromLatin1(kPath));
        claim = Claim::Taken;
    }
    m_registered = claim == Claim::Ours;
    if (!m_registered && m_residentLock >= 0)
        close(std::exchange(m_residentLock, -1));
    return claim;
}

RemoteControl::~RemoteControl()
{
    if (m_residentLock >= 0)
        close(m_residentLock);
    // Without the Qt application the bus connection is gone too.
    if (!m_registered || !QCoreApplication::instance())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(kService));
    bus.unregisterObject(QString::fromLatin1(kPath));
}

namespace {

CommandLine::Options captureOptions(CommandLine::Capture kind, double delay, const QString &output,
                                    bool clipboard)
{
    CommandLine::Options options;
    options.capture = kind;
    options.delay = delay;
    options.output = output;
    options.clipboard = clipboard;
    return options;
}

} // namespace

void RemoteControl::Desktop(double delay, const QString &output, bool clipboard,
                            const QDBusMessage &message)
{
    capture(captureOptions(CommandLine::Capture::Desktop, delay, output, clipboard), message);
}

void RemoteControl::Window(double delay, const QString &output, bool clipboard,
                           const QDBusMessage &message)
{
    capture(captureOptions(CommandLine::Capture::Window, delay, output, clipboard), message);
}

void RemoteControl::Region(double delay, const QString &output, bool clipboard,
                           const QDBusMessage &message)
{
    capture(captureOptions(CommandLine::Capture::Region, delay, output, clipboard), message);
}

void RemoteControl::LastRegion(double delay, const QString &output, bool clipboard,
                               const QDBusMessage &message)
{
    capture(captureOptions(CommandLine::Capture::LastRegion, delay, output, clipboard), message);
}

void RemoteControl::Quick(const QDBusMessage &message)
{
    capture(captureOptions(CommandLine::Capture::Quick, 0, QString(), false), message);
}

void RemoteControl::PinCapture(const QString &kind, double delay, const QDBusMessage &message)
{
    CommandLine::Options options =
        captureOptions(kind == QLatin1String("last-region") ? CommandLine::Capture::LastRegion
                                                            : CommandLine::Capture::Region,
                       delay, QString(), false);
    options.pin = true;
    if (kind != QLatin1String("region") && kind != QLatin1String("last-region")) {
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("the kind is \"region\" or \"last-region\"")));
        return;
    }
    capture(options, message);
}

bool RemoteControl::Waiting()
{
    const CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    return frame && frame->IsWaitingForUser();
}

int RemoteControl::Queued(const QDBusMessage &message)
{
    const QString caller = message.service();
    int place = m_holding ? 1 : 0;
    if (m_holding && m_holdingCaller == caller)
        return place;
    for (const Request &request : m_queue) {
        ++place;
        if (request.caller == caller)
            return place;
    }
    return 0;
}

void RemoteControl::enqueue(const QDBusMessage &message, Turn turn, int bound,
                            const std::function<void(const Answer &)> &run)
{
    message.setDelayedReply(true);
    const quint64 id = ++m_requests;
    auto answered = std::make_shared<bool>(false);
    const Answer answer = [self = QPointer<RemoteControl>(this), pending = message, answered,
                           id](const QVariantList &values) {
        if (std::exchange(*answered, true))
            return;
        QDBusConnection::sessionBus().send(pending.createReply(values));
        if (self && self->m_holding == id) {
            self->m_holding = 0;
            QTimer::singleShot(0, self.data(), &RemoteControl::startNext);
        }
    };
    m_queue.push_back({message.service(), id, turn, bound, [run, answer] { run(answer); }});
    if (!m_holding)
        QTimer::singleShot(0, this, &RemoteControl::startNext);
}

void RemoteControl::startNext()
{
    while (!m_holding && !m_queue.empty()) {
        const Request request = std::move(m_queue.front());
        m_queue.pop_front();
        // While the program waits for its user, requests are carried out as they come: one for a
        // file is made beside a region selection, one for the document waits for its end.
        const CMainFrame *frame = AfxGetApp()->m_pMainWnd;
        if (request.turn == Turn::Wait && !(frame && frame->IsWaitingForUser())) {
            m_holding = request.id;
            m_holdingCaller = request.caller;
            // A capture that never ends (the desktop refused it without a word) holds the others
            // no longer than its caller waits for it.
            QTimer::singleShot(request.bound, this, [this, id = request.id] {
                if (m_holding != id)
                    return;
                m_holding = 0;
                startNext();
            });
        }
        request.start();
    }
}

void RemoteControl::capture(const CommandLine::Options &options, const QDBusMessage &message)
{
    // A path must name a file, and this program's directory is not the caller's.
    const bool usable = std::isfinite(options.delay) && options.delay >= 0 &&
                        options.delay <= 86400 &&
                        (options.output.isEmpty() || options.output == QLatin1String("-") ||
                         QFileInfo(options.output).isAbsolute());
    if (!usable) {
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(
            message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("invalid options")));
        return;
    }
    // Those that wait for their user are not held in turn.
    const bool selects = options.capture == CommandLine::Capture::Region ||
                         options.capture == CommandLine::Capture::Quick;
    const bool bare = options.pin || options.capture == CommandLine::Capture::Quick;
    enqueue(message, selects ? Turn::Now : Turn::Wait, int(options.delay * 1000) + kCaptureBoundMs,
            [options, wanted = callerStillThere(message), bare](const Answer &answer) {
                CaptureCommand::captureHere(
                    options,
                    [answer, bare](const CaptureCommand::Result &result) {
                        answer(bare ? QVariantList{result.status, result.message}
                                   : QVariantList{result.status, result.message, result.png});
                    },
                    wanted);
            });
}

void RemoteControl::PinFile(const QString &path, const QDBusMessage &message)
{
    enqueue(message, Turn::Wait, kCaptureBoundMs,
            [path, wanted = callerStillThere(message)](const Answer &answer) {
        // Nothing is pinned for a command that has gone.
        const CaptureCommand::Result result =
            !wanted() ? CaptureCommand::Result{1, QString(), {}}
            : QFileInfo(path).isAbsolute()
                ? CaptureCommand::pinHere(path)
                : CaptureCommand::Result{
                      1, QStringLiteral("ondrava: the running Ondrava cannot pin %1").arg(path), {}};
        answer({result.status, result.message});
    });
}

void RemoteControl::Open(const QString &path, const QDBusMessage &message)
{
    // Opened from the event loop, where a prompt or a message box may wait for the user.
    enqueue(message, Turn::Now, 0, [path, wanted = callerStillThere(message)](const Answer &answer) {
        CPravikApp *app = AfxGetApp();
        CMainFrame *frame = app->m_pMainWnd;
        if (!wanted()) {
            answer({1, QString()});
            return;
        }
        if (!frame || !QFileInfo(path).isAbsolute()) {
            answer({1, QStringLiteral("ondrava: the running Ondrava cannot open %1").arg(path)});
            return;
        }
        if (frame->IsWaitingForUser()) {
            answer({1, QStringLiteral("ondrava: the running Ondrava is busy with a dialog or a "
                                      "region selection; try again when it is done")});
            return;
        }
        frame->ShowFromTray();
        CPravikDoc *doc = app->m_pDoc;
        if (!doc->SaveModified()) {
            answer({1, QStringLiteral("ondrava: %1: not opened; the unsaved picture was kept")
                           .arg(path)});
            return;
        }
        if (!doc->OnOpenDocument(path)) {
            answer({1, QStringLiteral("ondrava: %1: %2").arg(path, doc->OpenFailure())});
            return;
        }
        doc->SetTitle(QFileInfo(path).fileName());
        app->m_pView->Invalidate();
        frame->UpdateCommandUI();
        answer({0, QString()});
    });
}

QDBusMessage RemoteControl::wait(const QDBusMessage &call, int bound)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kCallTimeoutMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Since the running program last said that the answer is still to come.
    QElapsedTimer quiet;
    quiet.start();
    bool told = false;
    int answerBound = kWaitingAnswerMs;
    for (;;) {
        timer.start(int(std::clamp<qint64>(bound - quiet.elapsed(), 0, kCheckMs)));
        loop.exec();
        if (watcher.isFinished())
            return watcher.reply();
        // A program stopped, hung or busy elsewhere gives no answer to these either.
        const QDBusMessage queued = bus.call(methodCall("Queued"), QDBus::Block, answerBound);
        const QDBusMessage waiting =
            queued.type() == QDBusMessage::ReplyMessage
                ? bus.call(methodCall("Waiting"), QDBus::Block, answerBound)
                : QDBusMessage();
        if (watcher.isFinished())
            return watcher.reply();
        if (waiting.type() != QDBusMessage::ReplyMessage)
            return {};
        const int place = queued.arguments().value(0).toInt();
        if (place > 0 || waiting.arguments().value(0).toBool()) {
            quiet.restart();
            if (place > 0)
                answerBound = kBusyAnswerMs;
            const int before = place - 1;
            if (before > 0 && !std::exchange(told, true))
                std::fprintf(stderr,
                             "ondrava: the running Ondrava has %d requests before this one; "
                             "waiting for its turn\n",
                             before);
        } else if (quiet.elapsed() >= bound) {
            return {};
        }
    }
}

std::optional<CaptureCommand::Result> RemoteControl::ask(QDBusMessage call, int bound)
{
    if (!busExpected() || !residentMayRun())
        return std::nullopt;
    registerBusTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!serviceRuns(bus))
        return std::nullopt;
    const QDBusMessage answer = wait(call, bound);
    const QVariantList values = answer.arguments();
    if (answer.type() != QDBusMessage::ReplyMessage || values.size() < 2 || values.size() > 3) {
        QString why = QString::fromLatin1(kNoAnswer);
        if (!answer.errorMessage().isEmpty())
            why += QStringLiteral(": ") + answer.errorMessage();
        return CaptureCommand::Result{1, why, {}};
    }
    return CaptureCommand::Result{values[0].toInt(), values[1].toString(),
                                  values.value(2).toByteArray()};
}

std::optional<CaptureCommand::Result> RemoteControl::request(const CommandLine::Options &options)
{
    using Capture = CommandLine::Capture;
    const int bound = int(options.delay * 1000) + kCaptureBoundMs;
    if (options.capture == Capture::Quick)
        return ask(methodCall("Quick"), bound);
    if (options.pin) {
        QDBusMessage call = methodCall("PinCapture");
        call << QString::fromLatin1(options.capture == Capture::LastRegion ? "last-region"
                                                                           : "region")
             << options.delay;
        return ask(call, bound);
    }
    QDBusMessage call = methodCall(options.capture == Capture::Desktop      ? "Desktop"
                                   : options.capture == Capture::Window     ? "Window"
                                   : options.capture == Capture::LastRegion ? "LastRegion"
                                                                            : "Region");
    // Absolute, as this program's directory is not the running one's; a folder stays one.
    QString output = options.output.isEmpty() || options.output == QLatin1String("-")
                         ? options.output
                         : QFileInfo(options.output).absoluteFilePath();
    if (options.output.endsWith(QLatin1Char('/')) && !output.endsWith(QLatin1Char('/')))
        output += QLatin1Char('/');
    call << options.delay << output << options.clipboard;
    return ask(call, bound);
}

std::optional<CaptureCommand::Result> RemoteControl::open(const QString &path)
{
    QDBusMessage call = methodCall("Open");
    call << QFileInfo(path).absoluteFilePath();
    return ask(call, kCaptureBoundMs);
}

std::optional<CaptureCommand::Result> RemoteControl::pin(const QString &path)
{
    QDBusMessage call = methodCall("PinFile");
    call << QFileInfo(path).absoluteFilePath();
    return ask(call, kCaptureBoundMs);
}
