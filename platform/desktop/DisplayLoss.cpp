#include "DisplayLoss.h"

#include "Desktop.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

std::function<void()> &keeper()
{
    static std::function<void()> keep;
    return keep;
}

QtMessageHandler previous = nullptr;
std::atomic<bool> keeping{false};
QSemaphore kept;

// On the main thread, once.
void keepOnce()
{
    if (keeping.exchange(true))
        return;
    if (keeper())
        keeper()();
    kept.release();
}

[[noreturn]] void end()
{
    std::fprintf(stderr, "ondrava: the display went away; the program ends\n");
    std::fflush(stderr);
    _exit(1);
}

void heard(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previous)
        previous(type, context, text);
    QCoreApplication *app = QCoreApplication::instance();
    if (type == QtDebugMsg || type == QtInfoMsg || !app || !Desktop::instance().connectionLost())
        return;
    // What is said while the picture is kept is only said.
    static thread_local bool inside = false;
    if (inside)
        return;
    inside = true;
    if (QThread::currentThread() == app->thread()) {
        keepOnce();
        end();
    }
    // Qt's Wayland platform says it on the thread that reads the display: the picture is kept
    // on the main thread at its next turn of the event loop, which the end waits for, a few
    // seconds at most.
    QMetaObject::invokeMethod(app, keepOnce, Qt::QueuedConnection);
    kept.tryAcquire(1, 5000);
    end();
}

} // namespace

void DisplayLoss::watch(std::function<void()> keep)
{
    keeper() = std::move(keep);
    static const bool installed = [] {
        previous = qInstallMessageHandler(heard);
        return true;
    }();
    (void)installed;
}
