#pragma once

#include "platform/desktop/LockKeyState.h"

#include <QAbstractNativeEventFilter>
#include <xcb/xcb.h>

// The lock keys as the keyboard's XKB indicators show them, kept current by the server's
// indicator notifications.
class XkbLockKeys : public LockKeyState, public QAbstractNativeEventFilter {
public:
    // Null when the server lacks XKB.
    static XkbLockKeys *create(xcb_connection_t *connection, QObject *parent);
    ~XkbLockKeys() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    XkbLockKeys(xcb_connection_t *connection, uint8_t xkbEvent, QObject *parent);
    void read();

    xcb_connection_t *m_connection;
    uint8_t m_xkbEvent;
    xcb_atom_t m_names[3] = {};
};
