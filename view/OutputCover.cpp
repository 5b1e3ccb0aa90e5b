#include "OutputCover.h"

#include "CPravikView.h"
#include "platform/desktop/Desktop.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

OutputCover::OutputCover(CPravikView *view, QScreen *screen, const QRect &pixels)
    : QWidget(nullptr, Qt::Window | Desktop::instance().coverFlags()), m_view(view),
      m_part(pixels, screen, 1)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setCursor(view->viewport()->cursor());
    setScreen(screen);
    setGeometry(screen->geometry());
    showFullScreen();
    // An output taken away meanwhile takes its part of the picture with it: nothing of it is to be
    // shown on another.
    connect(screen, &QObject::destroyed, this, &QWidget::hide);
}

void OutputCover::SurfaceChanged(const QRect &surfaceArea)
{
    const QRect area = m_part.shown(surfaceArea) & rect();
    if (!area.isEmpty())
        update(area);
}

bool OutputCover::event(QEvent *event)
{
    // The view takes the pointer's position from the desktop, in screen pixels, wherever the
    // event came from.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return QCoreApplication::sendEvent(m_view->viewport(), event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return QCoreApplication::sendEvent(m_view, event);
    default:
        return QWidget::event(event);
    }
}

void OutputCover::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_part.paint(painter, m_view->Surface(), event->region(), m_view->Overlay(),
                 m_view->OverlayArea());
}
