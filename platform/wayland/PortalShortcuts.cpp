/*
 * Keeps the program's global shortcuts with the desktop's GlobalShortcuts portal over the session
 * bus. create reads the portal's version and listens for its Activated and ShortcutsChanged
 * signals. add records a shortcut and queues bind for the next turn of the event loop; bind first
 * creates the session, sending the shortcuts along, and then calls BindShortcuts for every
 * shortcut not yet bound. Answers pass through takeGranted, which sets each shortcut's bound flag
 * and granted keys, and refuse, which posts a refused HotkeyEvent for each name not granted.
 * m_session, m_creating and m_bindQueued are shared by these steps, so only one bind is queued and
 * only one session is being created at a time.
 */
#include "PortalShortcuts.h"

#include "ExportedWindow.h"
#include "PortalRequest.h"
#include "platform/desktop/HotkeyEvent.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// The portal interface named in every method call, in both signal subscriptions and in the version
// query.
const char kInterface[] = "org.freedesktop.portal.GlobalShortcuts";

// One shortcut as the portal describes it: (s a{sv}).
struct PortalShortcut {
    QString id;
    // In a request these are "description" and "preferred_trigger"; in the desktop's answers
    // takeGranted reads "trigger_description".
    QVariantMap properties;
};

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// Written as a D-Bus structure of a string and a variant map, in the order operator>> reads them,
// so a QList of these travels as a(sa{sv}).
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// A method call to `method` on the portal interface; callers append its arguments.
QDBusMessage portalCall(const char *method)
{
    return PortalRequest::call(QString::fromLatin1(kInterface), QString::fromLatin1(method));
}

} // namespace

PortalShortcuts *PortalShortcuts::create()
{
    // Properties.Get answers with the property wrapped in a variant. The call blocks for at most
    // 5000 ms, and an error reply, as where no such portal exists, gives null.
    QDBusMessage version = PortalRequest::call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                               QStringLiteral("Get"));
    version << QString::fromLatin1(kInterface) << QStringLiteral("version");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(version, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return nullptr;
    // A missing or unreadable version converts to 0, which leaves choosable() false.
    auto *shortcuts =
        new PortalShortcuts(reply.arguments().value(0).value<QDBusVariant>().variant().toUInt());
    // Qt connects a signal to a slot only when it knows every argument's type: without the
    // object path's, no shortcut would ever be heard.
    qRegisterMetaType<QDBusObjectPath>();
    // Without Activated the object could never deliver a shortcut, so a failed subscription
    // deletes it and returns null.
    if (!QDBusConnection::sessionBus().connect(
            QString::fromLatin1(PortalRequest::kService), QString::fromLatin1(PortalRequest::kPath),
            QString::fromLatin1(kInterface), QStringLiteral("Activated"), shortcuts,
            SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)))) {
        std::fprintf(stderr, "ondrava: the desktop's shortcuts could not be listened to: %s\n",
                     qPrintable(QDBusConnection::sessionBus().lastError().message()));
        delete shortcuts;
        return nullptr;
    }
    // Keys the user changes in the desktop's settings; a failure here only leaves the keys shown
    // as they were granted.
    QDBusConnection::sessionBus().connect(
        QString::fromLatin1(PortalRequest::kService), QString::fromLatin1(PortalRequest::kPath),
        QString::fromLatin1(kInterface), QStringLiteral("ShortcutsChanged"), shortcuts,
        SLOT(onShortcutsChanged(QDBusMessage)));
    return shortcuts;
}

// Parented to the application, so it lives as long as the application does. The D-Bus marshalling
// of PortalShortcut and its list is registered before any call sends or reads them.
PortalShortcuts::PortalShortcuts(unsigned version)
    : QObject(QCoreApplication::instance()), m_version(version)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalShortcuts::~PortalShortcuts() = default;

void PortalShortcuts::add(QWidget *target, int id, const QString &name, const QString &description,
                          const QString &trigger)
{
    m_shortcuts.push_back({target, id, name, description, trigger, false, {}});
    // exchange returns the old flag, so only the first add in a turn schedules bind: three adds in
    // one handler give one bind carrying all three.
    if (!std::exchange(m_bindQueued, true))
        QTimer::singleShot(0, this, &PortalShortcuts::bind);
}

bool PortalShortcuts::remove(QWidget *target, int id)
{
    // Only the first shortcut with this target and id is removed; false when there is none.
    const auto found = std::find_if(m_shortcuts.begin(), m_shortcuts.end(), [&](const Shortcut &s) {
        return s.target == target && s.id == id;
    });
    if (found == m_shortcuts.end())
        return false;
    m_shortcuts.erase(found);
    // The session holds them all; with none left it goes.
    if (m_shortcuts.empty() && !m_session.isEmpty()) {
        // Sent without waiting for a reply. Clearing m_session makes the next add create a new
        // session.
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            QString::fromLatin1(PortalRequest::kService), m_session,
            QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
        m_session.clear();
    }
    return true;
}

void PortalShortcuts::bind()
{
    // Cleared first, so an add made after this point schedules another bind.
    m_bindQueued = false;
    std::vector<QString> pending;
    QList<PortalShortcut> asked;
    for (const Shortcut &shortcut : m_shortcuts) {
        if (shortcut.bound)
            continue;
        pending.push_back(shortcut.name);
        asked.append({shortcut.name,
                      {{QStringLiteral("description"), shortcut.description},
                       {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
    }
    if (pending.empty())
        return;
    if (m_session.isEmpty()) {
        // A CreateSession already in flight calls bind again when it is answered, and that call
        // picks up whatever was added meanwhile.
        if (std::exchange(m_creating, true))
            return;
        // The shortcuts go with the session as well: KDE Plasma before 6.1 takes them from
        // there only (its BindShortcuts asks the user to see to them in its settings).
        QDBusMessage create = portalCall("CreateSession");
        create << QVariantMap{{QStringLiteral("session_handle_token"), PortalRequest::newToken()},
                              {QStringLiteral("shortcuts"), QVariant::fromValue(asked)}};
        auto *request = new PortalRequest(create, this);
        connect(request, &PortalRequest::answered, this,
                [this, request](const QVariantMap &results) {
                    request->deleteLater();
                    m_creating = false;
                    // With the session handle set, bind runs again and sends BindShortcuts for
                    // every shortcut still unbound, including those sent with the session.
                    m_session = results.value(QStringLiteral("session_handle")).toString();
                    bind();
                });
        // The session stays empty, so a later add tries to create it again; the names asked for
        // now come back refused.
        connect(request, &PortalRequest::failed, this, [this, request, pending] {
            request->deleteLater();
            m_creating = false;
            refuse(pending);
        });
        return;
    }
    // The desktop's dialog, if it shows one, stands on the window that asked, while it asks.
    QWidget *asking = nullptr;
    // The loop does not stop at the first match: the last unbound shortcut with a live widget
    // names the window.
    for (const Shortcut &shortcut : m_shortcuts)
        if (!shortcut.bound && shortcut.target)
            asking = shortcut.target->window();
    // Both handlers capture it, so the window stays exported until the request is answered or
    // fails.
    auto parent = std::make_shared<ExportedWindow>(asking ? asking->windowHandle() : nullptr);
    QDBusMessage call = portalCall("BindShortcuts");
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(asked)
         << parent->parentWindow() << QVariantMap();
    auto *request = new PortalRequest(call, this);
    connect(request, &PortalRequest::answered, this,
            [this, request, pending, parent](const QVariantMap &results) {
                request->deleteLater();
                // Names the answer does not describe are refused.
                refuse(takeGranted(
                    results.value(QStringLiteral("shortcuts")).value<QDBusArgument>(), pending));
            });
    connect(request, &PortalRequest::failed, this, [this, request, pending, parent] {
        request->deleteLater();
        refuse(pending);
    });
}

// Each name updates every shortcut of that name. Example: names {a, b} and an answer describing
// only a, with trigger_description "Ctrl+Alt+A": a becomes bound showing those keys, b becomes
// unbound with empty keys, and {b} is returned.
std::vector<QString> PortalShortcuts::takeGranted(const QDBusArgument &described,
                                                  const std::vector<QString> &names)
{
    QList<PortalShortcut> granted;
    described >> granted;
    std::vector<QString> refused;
    for (const QString &name : names) {
        const auto found = std::find_if(granted.cbegin(), granted.cend(),
                                        [&](const PortalShortcut &s) { return s.id == name; });
        const bool bound = found != granted.cend();
        for (Shortcut &shortcut : m_shortcuts)
            if (shortcut.name == name) {
                shortcut.bound = bound;
                shortcut.granted =
                    bound
                        ? found->properties.value(QStringLiteral("trigger_description")).toString()
                        : QString();
            }
        if (!bound)
            refused.push_back(name);
    }
    return refused;
}

void PortalShortcuts::choose(QWindow *over)
{
    // Does nothing before a session exists or where the portal is older than version 2.
    if (!choosable() || m_session.isEmpty())
        return;
    // Kept as a member, so the window stays exported while the desktop's dialog may be open; the
    // next choose replaces it.
    m_choosingOver = std::make_unique<ExportedWindow>(over);
    QDBusMessage call = portalCall("ConfigureShortcuts");
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << m_choosingOver->parentWindow()
         << QVariantMap();
    // No reply is read: the user's choice arrives through ShortcutsChanged.
    QDBusConnection::sessionBus().asyncCall(call);
}

void PortalShortcuts::onShortcutsChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal carries the session's path and an a(sa{sv}) list; changes to any other session
    // are ignored.
    if (arguments.size() != 2 || arguments[0].value<QDBusObjectPath>().path() != m_session)
        return;
    std::vector<QString> names;
    for (const Shortcut &shortcut : m_shortcuts)
        names.push_back(shortcut.name);
    // Every name is passed, so shortcuts the desktop no longer describes become unbound. The
    // returned names are dropped, so no refusal is posted for them.
    takeGranted(arguments[1].value<QDBusArgument>(), names);
}

QString PortalShortcuts::granted(QWidget *target, int id) const
{
    // First match; empty when the shortcut is unknown or not bound.
    for (const Shortcut &shortcut : m_shortcuts)
        if (shortcut.target == target && shortcut.id == id)
            return shortcut.granted;
    return {};
}

void PortalShortcuts::refuse(const std::vector<QString> &names)
{
    // The true argument makes each event a refused HotkeyEvent. Shortcuts whose widget is gone are
    // skipped, and posted events are delivered later from the event loop.
    for (const Shortcut &shortcut : m_shortcuts)
        if (shortcut.target && std::find(names.begin(), names.end(), shortcut.name) != names.end())
            QCoreApplication::postEvent(shortcut.target, new HotkeyEvent(shortcut.id, true));
}

void PortalShortcuts::onActivated(const QDBusObjectPath &session, const QString &shortcut,
                                  qulonglong, const QVariantMap &)
{
    // The timestamp and options are ignored; each shortcut of that name with a live widget gets
    // its own HotkeyEvent.
    if (session.path() != m_session)
        return;
    for (const Shortcut &s : m_shortcuts)
        if (s.name == shortcut && s.target)
            QCoreApplication::postEvent(s.target, new HotkeyEvent(s.id));
}
