#pragma once

#include <QObject>

class QSocketNotifier;

// The signals that ask a program to stop (SIGTERM, SIGINT, SIGHUP), heard in the event loop
// instead of ending the program where it stands, for as long as the object lives.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    // The default actions come back.
    ~StopSignals() override;

signals:
    void received(int signal);

private:
    QSocketNotifier *m_notifier = nullptr;
};
