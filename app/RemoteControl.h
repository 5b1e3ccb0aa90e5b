#pragma once

#include "CaptureCommand.h"

#include <QDBusMessage>
#include <QObject>
#include <optional>

// Remote control of the running Ondrava over the user's session bus: the service
// "org.ondrava.Ondrava" with one method per capture, Desktop, Window and Region, each taking the
// delay in seconds, the output ("" for none, "-" for PNG bytes in the answer, else an absolute
// path) and whether to copy, and answering the exit status, a message and the PNG bytes once
// the capture is over.
class RemoteControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ondrava.Ondrava")

public:
    static constexpr const char *kService = "org.ondrava.Ondrava";
    static constexpr const char *kPath = "/org/ondrava/Ondrava";

    // Offers the service; false without a session bus or when another program has the name.
    bool registerService();
    ~RemoteControl() override;

    // Hands `options` to the Ondrava running in this session and waits for its answer; empty
    // when none runs.
    static std::optional<CaptureCommand::Result> request(const CommandLine::Options &options);

public slots:
    Q_SCRIPTABLE void Desktop(double delay, const QString &output, bool clipboard,
                              const QDBusMessage &message);
    Q_SCRIPTABLE void Window(double delay, const QString &output, bool clipboard,
                             const QDBusMessage &message);
    Q_SCRIPTABLE void Region(double delay, const QString &output, bool clipboard,
                             const QDBusMessage &message);

private:
    void capture(CommandLine::Capture kind, double delay, const QString &output, bool clipboard,
                 const QDBusMessage &message);

    bool m_registered = false;
};
