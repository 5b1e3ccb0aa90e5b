/*
 * Tracks Caps Lock, Num Lock and Scroll Lock through XKB indicators. create() returns null when
 * the connection lacks XKB. Otherwise the object subscribes to indicator-state notifications,
 * reads the three states once, and then watches Qt's native events. Each notification re-reads all
 * three states and emits changed().
 */
#include "XkbLockKeys.h"

#include "Xcb.h"
#include "Xkb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>

XkbLockKeys *XkbLockKeys::create(xcb_connection_t *c, QObject *parent)
{
    // XKB's events all share one base code, the extension's first_event, and are told apart by
    // their xkbType field. That base code is passed on for nativeEventFilter to match.
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return nullptr;
    return new XkbLockKeys(c, xkb->first_event, parent);
}

XkbLockKeys::XkbLockKeys(xcb_connection_t *connection, uint8_t xkbEvent, QObject *parent)
    : LockKeyState(parent), m_connection(connection), m_xkbEvent(xkbEvent)
{
    // XKB looks up indicators by atom, so each name is interned once here and reused by every
    // read().
    const char *names[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    for (int i = 0; i < 3; ++i)
        m_names[i] = internAtom(m_connection, names[i]);
    // Add indicator changes to the XKB events this client already receives.
    xcb_xkb_select_events(m_connection, XCB_XKB_ID_USE_CORE_KBD,
                          XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY, 0,
                          XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY, 0, 0, nullptr);
    xcb_flush(m_connection);
    // The states are read before the filter is installed, so they are valid before the first
    // notification.
    read();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XkbLockKeys::~XkbLockKeys()
{
    // The filter is removed only while an application object still exists to hold it.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void XkbLockKeys::read()
{
    bool *states[3] = {&m_caps, &m_num, &m_scroll};
    // All three requests go out before any reply is awaited, so one read costs one round trip, not
    // three.
    xcb_xkb_get_named_indicator_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i)
        cookies[i] = xcb_xkb_get_named_indicator(m_connection, XCB_XKB_ID_USE_CORE_KBD,
                                                 XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                                 XCB_XKB_ID_DFLT_XI_ID, m_names[i]);
    for (int i = 0; i < 3; ++i) {
        XcbReply<xcb_xkb_get_named_indicator_reply_t> reply(
            xcb_xkb_get_named_indicator_reply(m_connection, cookies[i], nullptr));
        *states[i] = reply && reply->found && reply->on;
    }
}

bool XkbLockKeys::nativeEventFilter(const QByteArray &, void *message, qintptr *)
{
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // Masking with 0x7F clears the bit that marks an event sent by another client, so forwarded
    // notifications match too.
    if ((event->response_type & 0x7F) == m_xkbEvent &&
        reinterpret_cast<xcb_xkb_indicator_state_notify_event_t *>(event)->xkbType ==
            XCB_XKB_INDICATOR_STATE_NOTIFY) {
        read();
        emit changed();
    }
    // Returning false lets Qt and other filters still handle every event.
    return false;
}
