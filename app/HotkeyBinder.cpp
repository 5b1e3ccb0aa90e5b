/*
 * Registers the five capture hotkeys with the desktop under one atom each, turning Qt's portable
 * key text into modifier flags and a virtual key through keysOf. registerKeys records whether it
 * has run before, so only the first run may show a message box; later failures, and keys that fail
 * to parse, are gathered into one note. rebind unregisters and registers again only when some
 * hotkey's text changed, and which maps the id of a hotkey press back to its position in the
 * settings' order.
 */
#include "HotkeyBinder.h"

#include "platform/framework/AfxMessageBox.h"
#include "settings/Settings.h"

#include <QKeySequence>
#include <QStringList>
#include <utility>

HotkeyBinder::HotkeyBinder(QWidget *window, std::function<void(const QString &)> notice)
    : m_window(window), m_notice(std::move(notice))
{
}

void HotkeyBinder::registerKeys(const Settings &settings)
{
    m_atoms = {GlobalAddAtomA("Pravik_snapRegion"), GlobalAddAtomA("Pravik_snapForegroundWindow"),
               GlobalAddAtomA("Pravik_snapDesktop"), GlobalAddAtomA("Pravik_snapRegionPin"),
               GlobalAddAtomA("Pravik_quickCapture")};
    // True only on the first call, because exchange sets m_started and returns its old value.
    const bool atStart = !std::exchange(m_started, true);
    if (!HotKeysAvailable()) {
        sayMissing();
        return;
    }
    // A default Settings gives the standard keys; the last two captures have none, so their
    // failures always go to the note.
    const Settings defaults;
    const struct {
        QString keys;
        QString defaults;
        QString description;
    } hotkeys[] = {{settings.region, defaults.region, QStringLiteral("截取屏幕区域")},
                   {settings.window, defaults.window, QStringLiteral("截取前台窗口")},
                   {settings.desktop, defaults.desktop, QStringLiteral("截取整个桌面")},
                   {settings.regionPin, QString(), QStringLiteral("抓取区域并贴图")},
                   {settings.quick, QString(), QStringLiteral("快速抓图")}};
    QStringList held;
    for (size_t which = 0; which < m_atoms.size(); ++which) {
        const auto &[keys, standard, description] = hotkeys[which];
        UINT modifiers = 0, key = 0;
        // An empty key text means the capture has no hotkey, and it is neither registered nor
        // reported.
        if (keys.isEmpty())
            continue;
        if (!keysOf(keys, modifiers, key)) {
            held << keys;
            continue;
        }
        if (RegisterHotKey(m_window, int(m_atoms[which]), modifiers, key, description))
            continue;
        // The three keys as they have always been: a box at start, as ever.
        if (keys == standard && atStart)
            AfxMessageBox(
                QStringLiteral("hotkey ctrl+shift+%1 has been regisered by other program.")
                    .arg(QChar(key)));
        else
            held << keys;
    }
    // Any other key that cannot be had: a note, and the menu and 选项 still there.
    if (!held.isEmpty())
        m_notice(QStringLiteral("热键 %1 已被其他程序占用或无法使用：请在“视图 → 选项”中另选")
                     .arg(held.join(QStringLiteral("、"))));
}

void HotkeyBinder::unregisterKeys()
{
    for (const ATOM atom : m_atoms)
        UnregisterHotKey(m_window, int(atom));
}

bool HotkeyBinder::rebind(const Settings &before, const Settings &after)
{
    bool changed = false;
    // Stops comparing at the first difference; with none, nothing is unregistered.
    for (int which = 0; which < Settings::kHotkeys; ++which)
        changed = changed || before.hotkey(which) != after.hotkey(which);
    if (changed) {
        unregisterKeys();
        registerKeys(after);
    }
    return changed;
}

int HotkeyBinder::which(int id) const
{
    for (size_t which = 0; which < m_atoms.size(); ++which)
        if (m_atoms[which] && int(m_atoms[which]) == id)
            return int(which);
    return -1;
}

bool HotkeyBinder::keysOf(const QString &keys, UINT &modifiers, UINT &virtualKey)
{
    // Only a single chord is accepted: "Ctrl+A, B" has a count of 2 and fails.
    const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
    if (sequence.count() != 1)
        return false;
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers held = combination.keyboardModifiers();
    modifiers = 0;
    for (const auto &[flag, mod] :
         {std::pair{Qt::ControlModifier, MOD_CONTROL}, std::pair{Qt::ShiftModifier, MOD_SHIFT},
          std::pair{Qt::AltModifier, MOD_ALT}, std::pair{Qt::MetaModifier, MOD_WIN}})
        if (held & flag)
            modifiers |= mod;
    // Example: "Ctrl+Shift+A" gives MOD_CONTROL | MOD_SHIFT and virtual key 0x41, the code of 'A';
    // "F5" gives VK_F1 + 4.
    const int key = combination.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        virtualKey = VK_F1 + UINT(key - Qt::Key_F1);
    else if (key == Qt::Key_Print)
        virtualKey = VK_SNAPSHOT;
    else if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        virtualKey = UINT(key); // Qt's codes for these are their characters
    else
        return false;
    // A letter or digit alone, or with Shift alone, is typing.
    const bool typing =
        virtualKey != VK_SNAPSHOT && (virtualKey < VK_F1 || virtualKey >= VK_F1 + 24);
    // So "Shift+5" is refused, while "F5" or "Print" alone is accepted.
    return !typing || (modifiers & (MOD_CONTROL | MOD_ALT | MOD_WIN));
}

QString HotkeyBinder::problem(const QString &keys, const Settings &settings)
{
    if (keys.isEmpty())
        return {};
    UINT modifiers = 0, key = 0;
    if (!keysOf(keys, modifiers, key))
        return QStringLiteral("不能用作热键：需要 Ctrl、Alt 或 Win 加字母或数字，或 F1–F24、Print");
    // Ours already, under this name or another of ours.
    for (int which = 0; which < Settings::kHotkeys; ++which)
        if (settings.hotkey(which) == keys)
            return {};
    // Tried: a grab that fails means another program holds it.
    const ATOM probe = GlobalAddAtomA("Pravik_probe");
    if (!RegisterHotKey(m_window, int(probe), modifiers, key))
        return QStringLiteral("已被其他程序占用");
    // The probe is released at once; it only tests whether the desktop grants the chord.
    UnregisterHotKey(m_window, int(probe));
    return {};
}

void HotkeyBinder::sayMissing()
{
    // Said once in the message pane: the desktop will not change while we run, and the
    // command line does the hotkeys' work where the desktop's own key bindings run it.
    if (std::exchange(m_saidMissing, true))
        return;
    m_notice(QStringLiteral("此桌面不提供全局热键：请在桌面的键盘设置中将快捷键绑定到 "
                            "ondrava --region、ondrava --window 和 ondrava --desktop"));
}

void HotkeyBinder::sayRefused()
{
    // Shares its flag with sayMissing, so only one of the two notes is shown.
    if (std::exchange(m_saidMissing, true))
        return;
    m_notice(QStringLiteral("桌面未授予部分全局热键：可在桌面的快捷键设置中为 Ondrava 指定按键，"
                            "或将快捷键绑定到 ondrava --region、ondrava --window 和 "
                            "ondrava --desktop"));
}
