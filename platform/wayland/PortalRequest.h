#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <optional>

// One call to a desktop portal (org.freedesktop.portal.*) whose answer comes later, as the
// Response signal of a request object. The request's path is known before the call (from our
// bus name and a token of ours), so the answer is listened for before it can arrive.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.portal.Desktop";
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";
    // What `failed` says when the portal answered no: the user cancelled, or it could not.
    static constexpr char kCancelled[] = "cancelled";
    static constexpr char kCouldNot[] = "the portal could not do it";
    // What `wait` says when it ended before any answer: stopped (the program ends), or the time
    // allowed ran out (the text goes on with the time).
    static constexpr char kStopped[] = "stopped before the desktop answered";
    static constexpr char kNoAnswer[] = "the portal did not answer";

    // `call` is a method of the portal object; its options (the last argument, a{sv}) get the
    // handle token. Answers arrive as `answered` or `failed`, once.
    explicit PortalRequest(QDBusMessage call, QObject *parent = nullptr);
    // A request still unanswered is closed: the portal's dialog, if any, goes.
    ~PortalRequest() override;

    // The same, waited for (at most `timeoutMs`; without end where negative, as for a person's
    // choice, until the program ends): the results of a granted request, or nothing with `why`
    // set. User input to our windows waits meanwhile; the portal's own dialogs take it. Where
    // the answer takes longer than a moment, `meanwhile` (if any) goes to standard error.
    static std::optional<QVariantMap> wait(const QDBusMessage &call, int timeoutMs, QString *why,
                                           const char *meanwhile = nullptr);

    // A call of `method` of the portal object's interface `interface`.
    static QDBusMessage call(const QString &interface, const QString &method);

    // A token unique in this run, usable in object paths.
    static QString newToken();

signals:
    void answered(const QVariantMap &results);
    // The portal is missing, refused the call, or the user cancelled.
    void failed(const QString &why);

private slots:
    void onResponse(uint response, const QVariantMap &results);

private:
    void finish();

    QString m_path;
    bool m_done = false;
};
