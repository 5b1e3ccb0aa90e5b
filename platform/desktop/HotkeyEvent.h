#pragma once

#include <QEvent>

// WM_HOTKEY: posted to the window that registered the hotkey when its key combination is pressed.
// Where the desktop grants hotkeys later (a portal), one it did not grant comes back refused.
class HotkeyEvent : public QEvent {
public:
    static QEvent::Type eventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    explicit HotkeyEvent(int id, bool refused = false)
        : QEvent(eventType()), m_id(id), m_refused(refused)
    {
    }
    int id() const { return m_id; }
    bool refused() const { return m_refused; }

private:
    int m_id;
    bool m_refused;
};
