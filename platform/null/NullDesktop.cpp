/*
 * Stands in for a desktop when there is no display: the screen is Qt's, where there is one, and
 * every snapshot fails with the reason given.
 */
#include "NullDesktop.h"

#include <QGuiApplication>
#include <QScreen>

QRect NullDesktop::screenRect() const
{
    const QScreen *primary = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                 ? QGuiApplication::primaryScreen()
                                 : nullptr;
    // In device pixels: a 1280×720 screen at ratio 2 gives 2560×1440.
    return primary ? QRect(QPoint(0, 0), primary->geometry().size() * primary->devicePixelRatio())
                   : QRect();
}

Desktop::Shot NullDesktop::snapshot(Window, bool)
{
    return {Shot::Failed, {}, {}, QStringLiteral("there is no desktop to capture: no display")};
}
