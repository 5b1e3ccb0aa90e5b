/*
 * Makes one asynchronous desktop portal call and turns its later Response signal into answered or
 * failed. The constructor puts a fresh handle_token in the options, derives the request path from
 * the bus's unique name and that token, and subscribes to Response there before sending the call;
 * it also watches the call itself for errors. m_done ensures that only one outcome is emitted:
 * finish() sets it and unsubscribes, and the destructor closes any request still pending. wait()
 * runs the same exchange in a local event loop with an optional time limit.
 */
#include "PortalRequest.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {

const char kRequestInterface[] = "org.freedesktop.portal.Request";
// An answer later than this is one the user may have to give.
constexpr int kMomentMs = 2000;

} // namespace

QDBusMessage PortalRequest::call(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                          interface, method);
}

QString PortalRequest::newToken()
{
    // The count runs for the whole process, so tokens never repeat within a run: the first is
    // ondrava1.
    static int counter = 0;
    return QStringLiteral("ondrava%1").arg(++counter);
}

PortalRequest::PortalRequest(QDBusMessage call, QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QList<QVariant> arguments = call.arguments();
    // The options are taken to be the last argument; a call with no arguments is sent unchanged,
    // and the token then appears only in the path.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.last().toMap();
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    if (!arguments.isEmpty())
        arguments.last() = options;
    call.setArguments(arguments);
    // ":1.42" answers on .../request/1_42/<token>.
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // For example, token ondrava3 from :1.42 gives
    // /org/freedesktop/portal/desktop/request/1_42/ondrava3.
    m_path = QStringLiteral("%1/request/%2/%3").arg(QLatin1String(kPath), sender, token);
    if (!bus.connect(QString::fromLatin1(kService), m_path, QString::fromLatin1(kRequestInterface),
                     QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)))) {
        // Unheard, the answer would never come: failed, once whoever asked listens.
        m_done = true;
        // Deferred to the event loop so that a caller who connects to failed after construction,
        // as wait does, still hears it.
        QTimer::singleShot(0, this, [this, why = bus.lastError().message()] {
            emit failed(QStringLiteral("its answer could not be listened for: ") + why);
        });
        return;
    }

    // The reply's handle is never read; this watcher is there to catch a call that fails outright.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        // m_done keeps a late error from following a Response that has already been handled.
        if (watcher->isError() && !m_done) {
            const QDBusError error = watcher->error();
            finish();
            // An unknown service, interface or method all mean the desktop lacks this portal; any
            // other error passes on its own message.
            emit failed(error.type() == QDBusError::ServiceUnknown ||
                                error.type() == QDBusError::UnknownInterface ||
                                error.type() == QDBusError::UnknownMethod
                            ? QStringLiteral("the desktop offers no such portal")
                            : error.message());
        }
    });
}

void PortalRequest::onResponse(uint response, const QVariantMap &results)
{
    // A Response that comes after an error, a Close or an earlier Response is dropped.
    if (m_done)
        return;
    finish();
    // 0: granted, 1: cancelled by the user, 2: ended otherwise.
    if (response == 0)
        emit answered(results);
    else
        emit failed(QString::fromLatin1(response == 1 ? kCancelled : kCouldNot));
}

PortalRequest::~PortalRequest()
{
    // Nobody waits any more: the portal closes its dialog, if it shows one. Sent before we go
    // on (the program may be about to end).
    if (!m_done) {
        finish();
        // Blocking, for at most one second, so that Close goes out even when the process ends
        // right after.
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QString::fromLatin1(kService), m_path,
                                           QString::fromLatin1(kRequestInterface),
                                           QStringLiteral("Close")),
            QDBus::Block, 1000);
    }
}

void PortalRequest::finish()
{
    m_done = true;
    // Once disconnected, no further Response reaches onResponse.
    QDBusConnection::sessionBus().disconnect(
        QString::fromLatin1(kService), m_path, QString::fromLatin1(kRequestInterface),
        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

std::optional<QVariantMap> PortalRequest::wait(const QDBusMessage &call, int timeoutMs,
                                               QString *why, const char *meanwhile)
{
    // Without a session bus, no request could be sent or answered.
    if (!QDBusConnection::sessionBus().isConnected()) {
        if (why)
            *why = QStringLiteral("there is no session bus");
        return std::nullopt;
    }
    QEventLoop loop;
    // The request lives in this stack frame, so leaving wait by the timer or by a stop destroys
    // it, and its destructor sends Close.
    PortalRequest request(call);
    std::optional<QVariantMap> results;
    // Ended otherwise: by the program's end (a signal), or by the time allowed.
    QString failure = QString::fromLatin1(kStopped);
    connect(&request, &PortalRequest::answered, &loop, [&](const QVariantMap &answer) {
        results = answer;
        loop.quit();
    });
    connect(&request, &PortalRequest::failed, &loop, [&](const QString &reason) {
        failure = reason;
        loop.quit();
    });
    // A negative timeout sets no timer; for example, 30000 ms that run out give "the portal did
    // not answer within 30 s".
    if (timeoutMs >= 0)
        QTimer::singleShot(timeoutMs, &loop, [&] {
            failure = QStringLiteral("%1 within %2 s")
                          .arg(QLatin1String(kNoAnswer))
                          .arg(timeoutMs / 1000);
            loop.quit();
        });
    // The notice timer is tied to the local loop, so it cannot fire once wait has returned.
    if (meanwhile)
        QTimer::singleShot(kMomentMs, &loop,
                           [meanwhile] { std::fprintf(stderr, "ondrava: %s\n", meanwhile); });
    // Our own windows get no user input during the wait, while timers and D-Bus replies still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // failure still holds kStopped unless a failure or the timer has replaced it.
    if (!results && why)
        *why = failure;
    return results;
}
