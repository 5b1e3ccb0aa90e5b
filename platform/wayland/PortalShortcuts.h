#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <vector>

class ExportedWindow;
class QWindow;

// Global shortcuts held for us by the desktop (org.freedesktop.portal.GlobalShortcuts): one
// session with every shortcut, bound together; the desktop may ask the user first and lets them
// choose other keys. An activated shortcut posts a HotkeyEvent to the window that asked for it.
class PortalShortcuts : public QObject {
    Q_OBJECT

public:
    // Null where the desktop offers no such portal. Goes with the Qt application.
    static PortalShortcuts *create();
    ~PortalShortcuts() override;

    // Asks for the shortcut `name` (a stable id) described by `description`, with the keys
    // `trigger` preferred (as "CTRL+SHIFT+0"). Shortcuts asked for in one turn of the event loop
    // are bound together. Whatever is not granted comes back as a refused HotkeyEvent.
    void add(QWidget *target, int id, const QString &name, const QString &description,
             const QString &trigger);
    bool remove(QWidget *target, int id);
    // The keys the desktop says it bound to the shortcut, as it writes them; empty until it has.
    QString granted(QWidget *target, int id) const;
    // Whether the desktop has a dialog of its own for the keys (the portal's version 2), and
    // opens it over our window `over`: the user's choice comes back as the keys granted.
    bool choosable() const { return m_version >= 2; }
    void choose(QWindow *over);

private slots:
    void onActivated(const QDBusObjectPath &session, const QString &shortcut, qulonglong timestamp,
                     const QVariantMap &options);
    void onShortcutsChanged(const QDBusMessage &message);

private:
    struct Shortcut {
        QPointer<QWidget> target;
        int id;
        QString name;
        QString description;
        QString trigger;
        bool bound = false;
        QString granted;
    };

    explicit PortalShortcuts(unsigned version);
    void bind();
    // Takes the keys the desktop describes in `shortcuts` (a(sa{sv})) for each of `names`; gives
    // the names it does not describe (not bound).
    std::vector<QString> takeGranted(const QDBusArgument &shortcuts,
                                     const std::vector<QString> &names);
    void refuse(const std::vector<QString> &names);

    unsigned m_version;
    // Our window named to the desktop's dialog for the keys, while it may be open.
    std::unique_ptr<ExportedWindow> m_choosingOver;
    QString m_session; // its object path, once created
    bool m_creating = false;
    bool m_bindQueued = false;
    std::vector<Shortcut> m_shortcuts;
};
