/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received: the handler writes each signal's
 * number as one byte into a pipe, and a notifier on its read end emits it in the event loop. The
 * pipe is made once and shared by all instances.
 */
#include "StopSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the handler, read in the event loop; made once, kept for the run.
int stopPipe[2] = {-1, -1};

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    // If the pipe cannot be made, no handlers are installed and the destructor leaves the actions
    // as they are.
    if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        // The read end is non-blocking, so this drains every queued byte and stops when the pipe
        // is empty.
        while (read(stopPipe[0], &number, 1) == 1)
            emit received(number);
    });
    struct sigaction action {};
    action.sa_handler = [](int number) {
        // The interrupted code may read errno, which write can change.
        const int saved = errno;
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
        errno = saved;
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals()
{
    if (m_notifier)
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            std::signal(number, SIG_DFL);
}
