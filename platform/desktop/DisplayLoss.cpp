#include "DisplayLoss.h"

#include "Desktop.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {

std::function<void()> &keeper()
{
    static std::function<void()> keep;
    return keep;
}

QtMessageHandler previous = nullptr;

void heard(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previous)
        previous(type, context, text);
    // Only once: what `keep` says on the way is said, nothing more.
    static bool ending = false;
    const QCoreApplication *app = QCoreApplication::instance();
    if (ending || type == QtDebugMsg || type == QtInfoMsg || !app ||
        QThread::currentThread() != app->thread() || !Desktop::instance().connectionLost())
        return;
    ending = true;
    if (keeper())
        keeper()();
    std::fprintf(stderr, "ondrava: the display went away; the program ends\n");
    std::fflush(stderr);
    _exit(1);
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
