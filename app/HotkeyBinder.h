#pragma once

#include "platform/desktop/WinUser.h"
#include "settings/Settings.h"

#include <QString>
#include <array>
#include <functional>

class QWidget;

// The program's global hotkeys: the keys the settings give the five captures registered with
// the desktop for `window`, which their presses are sent to; a note for keys another program
// holds, or the desktop did not grant, or where the desktop has no hotkeys at all; and the keys
// registered anew when the settings change them.
class HotkeyBinder {
public:
    // `notice` puts a note in the message pane.
    HotkeyBinder(QWidget *window, std::function<void(const QString &)> notice);

    // Registers the keys of `settings`. The first time, at start, one of the standard keys held
    // by another program is said in a message box, as ever; any other key that cannot be had, in
    // a note.
    void registerKeys(const Settings &settings);
    void unregisterKeys();
    // Registers the keys of `after` in place of those of `before`; false when none changed.
    bool rebind(const Settings &before, const Settings &after);
    // The desktop did not grant a key asked of it: said once, as missing hotkeys are.
    void sayRefused();

    // Which hotkey, in the settings' order (region, window, desktop, region to pin, quick), `id`
    // is; -1 for none of ours.
    int which(int id) const;
    // The hotkeys' ids, in the settings' order.
    const std::array<ATOM, Settings::kHotkeys> &ids() const { return m_atoms; }
    // Why `keys` cannot be a hotkey of ours (the keys of `settings` are ours already); empty
    // when it can.
    QString problem(const QString &keys, const Settings &settings);
    // A hotkey's keys (Qt's portable text) as modifiers and a virtual key; false for keys a
    // global hotkey cannot be (no Ctrl, Alt or Win, or a key other than a letter, a digit,
    // F1 to F24 or Print).
    static bool keysOf(const QString &keys, UINT &modifiers, UINT &virtualKey);

private:
    // Says once, in the message pane, that hotkeys are to be bound in the desktop's settings.
    void sayMissing();

    QWidget *m_window;
    std::function<void(const QString &)> m_notice;
    std::array<ATOM, Settings::kHotkeys> m_atoms{};
    // Hotkeys held elsewhere are said in boxes only at start.
    bool m_started = false;
    bool m_saidMissing = false;
};
