#pragma once

#include "CaptureCommand.h"

#include <QDBusMessage>
#include <QObject>
#include <deque>
#include <functional>
#include <optional>

// Remote control of the running Ondrava over the user's session bus: the service
// "org.ondrava.Ondrava" with one method per capture, Desktop, Window, Region and LastRegion, each
// taking the delay in seconds, the output ("" for none, "-" for PNG bytes in the answer, else an
// absolute path) and whether to copy, and answering the exit status, a message and the PNG bytes
// once the capture is over; PinCapture, which pins a "region" or the "last-region" after the
// delay, and PinFile, which pins a picture file, both answering the exit status and a message;
// Quick, quick capture in place, answering the exit status and a message once it has ended;
// Open, which opens a picture file as the Open command does and answers the
// exit status and a message; Waiting, true while the program waits for its user (a region
// being selected, a dialog open), so that a caller knows a late answer is still to come; and
// Queued, the caller's place among the requests still to be answered in turn (1: its own is
// under way or next; 0: it has none left there). Captures without the user and pins of files
// are carried out one at a time, in the order they came.
class RemoteControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ondrava.Ondrava")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.ondrava.Ondrava\">\n"
                "    <method name=\"Desktop\">\n"
                "      <arg name=\"delay\" type=\"d\" direction=\"in\"/>\n"
                "      <arg name=\"output\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"clipboard\" type=\"b\" direction=\"in\"/>\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
                "      <arg name=\"png\" type=\"ay\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Window\">\n"
                "      <arg name=\"delay\" type=\"d\" direction=\"in\"/>\n"
                "      <arg name=\"output\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"clipboard\" type=\"b\" direction=\"in\"/>\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
                "      <arg name=\"png\" type=\"ay\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Region\">\n"
                "      <arg name=\"delay\" type=\"d\" direction=\"in\"/>\n"
                "      <arg name=\"output\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"clipboard\" type=\"b\" direction=\"in\"/>\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
                "      <arg name=\"png\" type=\"ay\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"LastRegion\">\n"
                "      <arg name=\"delay\" type=\"d\" direction=\"in\"/>\n"
                "      <arg name=\"output\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"clipboard\" type=\"b\" direction=\"in\"/>\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
                "      <arg name=\"png\" type=\"ay\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Quick\">\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"PinCapture\">\n"
                "      <arg name=\"kind\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"delay\" type=\"d\" direction=\"in\"/>\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"PinFile\">\n"
                "      <arg name=\"path\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Open\">\n"
                "      <arg name=\"path\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Waiting\">\n"
                "      <arg name=\"waiting\" type=\"b\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Queued\">\n"
                "      <arg name=\"before\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "  </interface>\n")

public:
    static constexpr const char *kService = "org.ondrava.Ondrava";
    static constexpr const char *kPath = "/org/ondrava/Ondrava";

    enum class Claim { Ours, Taken, NoBus };
    // Offers the service: Ours, or Taken when another program has the name (an Ondrava that runs
    // or is starting), or NoBus without a session bus. Meanwhile the program says in the user's
    // runtime folder that it may be listening.
    Claim registerService();
    ~RemoteControl() override;

    // Hands `options` to the Ondrava running in this session and waits for its answer; empty
    // when none runs.
    static std::optional<CaptureCommand::Result> request(const CommandLine::Options &options);
    // Has the running Ondrava open the picture file `path`; empty when none runs.
    static std::optional<CaptureCommand::Result> open(const QString &path);
    // Has the running Ondrava pin the picture file `path`; empty when none runs.
    static std::optional<CaptureCommand::Result> pin(const QString &path);

public slots:
    Q_SCRIPTABLE void Desktop(double delay, const QString &output, bool clipboard,
                              const QDBusMessage &message);
    Q_SCRIPTABLE void Window(double delay, const QString &output, bool clipboard,
                             const QDBusMessage &message);
    Q_SCRIPTABLE void Region(double delay, const QString &output, bool clipboard,
                             const QDBusMessage &message);
    Q_SCRIPTABLE void LastRegion(double delay, const QString &output, bool clipboard,
                                 const QDBusMessage &message);
    Q_SCRIPTABLE void Quick(const QDBusMessage &message);
    Q_SCRIPTABLE void PinCapture(const QString &kind, double delay, const QDBusMessage &message);
    Q_SCRIPTABLE void PinFile(const QString &path, const QDBusMessage &message);
    Q_SCRIPTABLE void Open(const QString &path, const QDBusMessage &message);
    Q_SCRIPTABLE bool Waiting();
    Q_SCRIPTABLE int Queued(const QDBusMessage &message);

private:
    // Whether a request waits its turn, or is carried out as it comes, beside the others (what
    // waits for the user: a region, a file to open behind the save prompt).
    enum class Turn { Wait, Now };
    // Sends the request's answer (once).
    using Answer = std::function<void(const QVariantList &)>;
    struct Request {
        QString caller;
        quint64 id;
        Turn turn;
        // How long it may hold the queue unanswered (ms).
        int bound;
        std::function<void()> start;
    };
    // Queues `run` for `message`'s request; `run` is given what sends the answer. A request that
    // waits its turn holds the queue until it is answered, or `bound` ms; the next starts from
    // the event loop, after the questions (Waiting, Queued) that came meanwhile.
    void enqueue(const QDBusMessage &message, Turn turn, int bound,
                 const std::function<void(const Answer &)> &run);
    void startNext();

    void capture(const CommandLine::Options &options, const QDBusMessage &message);
    // Sends `call` to the running Ondrava and waits for its answer (status, message and, where
    // the method gives them, PNG bytes); empty when none runs.
    static std::optional<CaptureCommand::Result> ask(QDBusMessage call, int bound);
    // Sends `call` to the running Ondrava and waits `bound` milliseconds for the answer, and on
    // for as long as it says it waits for its user; an empty message when it did not answer.
    static QDBusMessage wait(const QDBusMessage &call, int bound);

    std::deque<Request> m_queue;
    quint64 m_requests = 0;
    // The request that holds the queue (0 for none), and its caller.
    quint64 m_holding = 0;
    QString m_holdingCaller;
    bool m_registered = false;
    // Held shared while the service is offered: see residentMayRun() in the source.
    int m_residentLock = -1;
};
