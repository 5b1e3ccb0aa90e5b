#pragma once

#include <QObject>

// Caps Lock, Num Lock and Scroll Lock as the keyboard shows them, kept current by the desktop.
class LockKeyState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool caps() const { return m_caps; }
    bool num() const { return m_num; }
    bool scroll() const { return m_scroll; }

signals:
    void changed();

protected:
    bool m_caps = false;
    bool m_num = false;
    bool m_scroll = false;
};
