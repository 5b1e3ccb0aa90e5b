#pragma once

#include "Settings.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QSpinBox;

// 选项: the capture hotkeys, what happens after a capture, what a capture includes, and how the
// program starts and closes, on four pages.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Says why `keys` cannot be a hotkey (held by another program, or no key a hotkey can be);
    // empty when it can.
    using KeyCheck = std::function<QString(const QString &keys)>;

    // For each hotkey, the keys the desktop granted where it grants them (a portal), else empty.
    using Granted = std::function<QStringList()>;

    // `chooseOnDesktop`, where the desktop has a dialog of its own for the keys, opens it; what
    // the user chose there shows when the dialog is active again.
    SettingsDialog(const Settings &settings, KeyCheck check, Granted granted = {},
                   std::function<void()> chooseOnDesktop = {}, QWidget *parent = nullptr);

    // The settings as the dialog shows them now.
    Settings Chosen() const;
    // The editor of hotkey `which`, and what it says of it (for tests).
    QKeySequenceEdit *KeyEditor(int which) const { return m_keys[which]; }
    QString KeyProblem(int which) const;
    QString KeyGranted(int which) const;

protected:
    bool event(QEvent *event) override;
    // A hotkey editor with the focus has the whole keyboard: keys other programs hold as their
    // hotkeys (and ours) reach it instead of starting what they start.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *HotkeyPage(const Settings &settings, const std::function<void()> &chooseOnDesktop);
    void ShowGranted();
    QWidget *AfterCapturePage(const Settings &settings);
    QWidget *CapturePage(const Settings &settings);
    QWidget *GeneralPage(const Settings &settings);
    // Shows beside editor `which` whether its keys can be had: not by another program, and not
    // by another of the editors.
    void CheckKeys(int which);

    KeyCheck m_check;
    Granted m_granted;
    QKeySequenceEdit *m_keys[Settings::kHotkeys] = {};
    QLabel *m_keyProblems[Settings::kHotkeys] = {};
    QLabel *m_keysGranted[Settings::kHotkeys] = {};
    QCheckBox *m_show = nullptr, *m_quickShow = nullptr, *m_copy = nullptr, *m_save = nullptr, *m_pin = nullptr,
              *m_sound = nullptr;
    QLineEdit *m_folder = nullptr, *m_template = nullptr;
    QComboBox *m_format = nullptr;
    QCheckBox *m_cursor = nullptr;
    QSpinBox *m_delay = nullptr;
    QSpinBox *m_scrollLimit = nullptr;
    QCheckBox *m_autostart = nullptr, *m_tray = nullptr;
    QComboBox *m_close = nullptr;
};
