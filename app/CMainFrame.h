#pragma once

#include "CaptureFlow.h"
#include "HotkeyBinder.h"
#include "platform/desktop/WinUser.h"
#include "platform/gdi/WinTypes.h"
#include "settings/Settings.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <map>
#include <optional>

class ClipboardPaste;
class LockKeyState;
class QLabel;
class QMenuBar;
class QSystemTrayIcon;
class QToolBar;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// The main frame: menu bar, toolbar and status bar around the view; the three global hotkeys;
// command routing with enable rules; the close prompt.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds toolbar, status bar and menus and registers the hotkeys; -1 when that fails.
    int OnCreate();
    // Unregisters the hotkeys, then closes and schedules the window's deletion.
    BOOL DestroyWindow();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    void OnClose();
    // A note in the message pane, there until the next one; with a `folder`, a click on it opens
    // the folder in the desktop's file manager.
    void ShowNotice(const QString &text, const QString &folder = QString());
    void SetSizePaneText(QString text);

    // 贴到屏幕: the document's picture, marks drawn in, pinned where the view shows it.
    void OnCapturePin();
    // 选项: the settings dialog; what the user chose is applied and written on OK.
    void OnViewOptions();
    // Makes `settings` the program's: hotkeys, tray icon, cursor, start with the session.
    void ApplySettings(const Settings &settings);
    const Settings &CurrentSettings() const { return m_settings; }
    // Pins `picture` on the screen with its top-left pixel at `at` (screen pixels).
    void PinPicture(const QImage &picture, POINT at);
    // Whether the user has our attention: a capture waiting for its user (a region being
    // selected), or a modal dialog open.
    bool IsWaitingForUser() const;
    void OnImageResize();
    // 识别文字: the text in the picture (or in the selected marks' extent) in its window.
    void OnImageReadText();
    // Opens the text window on `picture`; `origin` is where it lies on the document's picture
    // when it is part of it (its words are then outlined there).
    void ReadText(const QImage &picture, std::optional<QPoint> origin);
    // The global hotkeys, registered for this window.
    const HotkeyBinder &Hotkeys() const { return m_hotkeys; }
    // Every capture goes through the flow.
    CaptureFlow &Flow() { return m_flow; }
    const CaptureFlow &Flow() const { return m_flow; }
    // In capture mode the frame is the capture surface, without its bars; and back.
    void ShowBars(bool shown);

    // Carries out command `id` along the route view, document, frame, application, unless its
    // enable rule says no; then brings the enable states up to date.
    void OnCommand(UINT id);
    BOOL IsCommandEnabled(UINT id) const;
    // Greys and checks menu items and buttons by the document's state; sets the caption.
    void UpdateCommandUI();
    QAction *CommandAction(UINT id) const;
    QToolBar *ToolBar() const { return m_wndToolBar; }
    QLabel *Pane(UINT id) const;
    // The icon in the desktop's system tray, where there is one; null elsewhere.
    QSystemTrayIcon *TrayIcon() const { return m_trayIcon; }
    // Shows the frame and brings it to the front, as the tray icon's click does.
    void ShowFromTray();


protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // No menu of toolbars on a right click: View's 工具栏 shows and hides the one toolbar.
    QMenu *createPopupMenu() override { return nullptr; }

private:
    BOOL HasFrameCommand(UINT id) const;
    // The commands of 标注: tools, colours, widths and the other options of new marks.
    void OnMarkCommand(UINT id);
    BOOL BuildStatusBar();
    // A click on the status bar opens the notice's folder.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void UpdateLockPanes();

    QToolBar *m_wndToolBar = nullptr;
    QToolBar *m_wndMarkBar = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    std::map<UINT, QAction *> m_actions;
    std::map<UINT, QLabel *> m_panes;
    LockKeyState *m_lockKeys = nullptr;
    ClipboardPaste *m_paste = nullptr;
    Settings m_settings;
    // The program is ending (Exit), not just its window closing.
    bool m_bQuitting = false;
    // The folder the notice shown now opens on a click; empty for none.
    QString m_noticeFolder;
    HotkeyBinder m_hotkeys;
    CaptureFlow m_flow;
};
