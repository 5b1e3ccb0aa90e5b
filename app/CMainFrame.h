#pragma once

#include "platform/desktop/WinUser.h"
#include "platform/gdi/WinTypes.h"
#include "settings/Settings.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <map>
#include <optional>

class ClipboardOffer;
class LockKeyState;
class QLabel;
class QMenuBar;
class QSystemTrayIcon;
class QToolBar;
class QuickOverlay;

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
    BOOL RegisterHotKeys();
    BOOL UnregisterHotKeys();
    // Unregisters the hotkeys, then closes and schedules the window's deletion.
    BOOL DestroyWindow();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    void OnClose();
    // Ends capture mode as Esc does: a selection begun is dropped, then the previous picture and
    // its modified flag come back. Nothing outside capture mode.
    void CancelCaptureMode();
    // A note in the message pane, there until the next one; with a `folder`, a click on it opens
    // the folder in the desktop's file manager.
    void ShowNotice(const QString &text, const QString &folder = QString());
    void SetSizePaneText(QString text);

    void OnCaptureRegion();
    void OnCaptureWindow();
    void OnCaptureDesktop();
    // 上次区域: the last region selected, captured again at once; with `pin` pinned where it
    // lies instead of becoming the document. Ends with CaptureEnded(ID_CAPTURE_LAST_REGION).
    void OnCaptureLastRegion(bool pin = false);
    // 贴到屏幕: the document's picture, marks drawn in, pinned where the view shows it.
    void OnCapturePin();
    // 抓取区域并贴图: a region selection whose picture is pinned where it was selected; the
    // document stays as it was.
    void OnCaptureRegionPin();
    // 快速抓图: the frozen screen in place, where a region is selected, marked up and copied (or
    // saved, pinned, read) without the window. Ends with CaptureEnded(ID_CAPTURE_QUICK).
    void OnCaptureQuick();
    // The overlay of quick capture under way; null for none.
    QuickOverlay *Quick() const;
    // 选项: the settings dialog; what the user chose is applied and written on OK.
    void OnViewOptions();
    // Makes `settings` the program's: hotkeys, tray icon, cursor, start with the session.
    void ApplySettings(const Settings &settings);
    const Settings &CurrentSettings() const { return m_settings; }
    // Why `keys` cannot be a hotkey of ours; empty when it can.
    QString HotKeyProblem(const QString &keys);
    // A hotkey's keys (Qt's portable text) as modifiers and a virtual key; false for keys a
    // global hotkey cannot be (no Ctrl, Alt or Win, or a key other than a letter, a digit,
    // F1 to F24 or Print).
    static bool HotKeyOf(const QString &keys, UINT &modifiers, UINT &virtualKey);
    // What the settings ask after a capture of `picture` (its top-left pixel at `at`): copy it,
    // save it under the template, pin it; false when the frame is not to come to the front.
    bool AfterCapture(const QImage &picture, POINT at);
    // After a capture that is not to be shown (or only pinned): the frame as it was before the
    // capture took it off the screen.
    void ComeBackQuietly();
    // Where every capture ends, with a picture or without (`command` as CaptureEnded says): the
    // commands enabled as the document now allows, then whoever asked for the capture (a command
    // on the bus) hears how it ended.
    void EndCapture(UINT command, bool captured);
    // Pins `picture` on the screen with its top-left pixel at `at` (screen pixels).
    void PinPicture(const QImage &picture, POINT at);
    // The last region selected (screen pixels), kept for 上次区域 in the settings file.
    std::optional<QRect> LastRegion() const { return m_lastRegion; }
    // Why the settings file's last region could not be used; empty when none was ever kept.
    QString LastRegionProblem() const { return m_lastRegionProblem; }
    void RememberRegion(const QRect &region);
    // A window or desktop grab (`command` says which) while capture mode is on, for a request
    // that wants only the picture: the capture surface steps aside and comes back, and the
    // selection and the document stay as they were. Null when nothing could be grabbed.
    HBITMAP GrabBesideCaptureMode(UINT command);
    // Whether the user has our attention: a region being selected, quick capture under way, or a
    // modal dialog open.
    bool IsWaitingForUser() const;
    void OnImageResize();
    // 识别文字: the text in the picture (or in the selected marks' extent) in its window.
    void OnImageReadText();
    // Opens the text window on `picture`; `origin` is where it lies on the document's picture
    // when it is part of it (its words are then outlined there).
    void ReadText(const QImage &picture, std::optional<QPoint> origin);
    void EnterCaptureMode();
    BOOL LeaveCaptureMode();
    // Plays "endSnap.WAV" from the current directory, if it is there, without waiting.
    void PlayCaptureSound();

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

    ATOM m_atomRegion = 0;
    ATOM m_atomWindow = 0;
    ATOM m_atomDesktop = 0;
    ATOM m_atomRegionPin = 0;
    ATOM m_atomQuick = 0;
    // The hotkeys' atoms, in the settings' order (region, window, desktop, region to pin, quick).
    std::array<ATOM, Settings::kHotkeys> HotkeyAtoms() const
    {
        return {m_atomRegion, m_atomWindow, m_atomDesktop, m_atomRegionPin, m_atomQuick};
    }
    BOOL m_bCaptureMode = FALSE;
    // Capture mode selects a region to pin, not one for the document.
    BOOL m_bPinRegion = FALSE;
    // The picture's modified flag when capture mode began, given back if the capture is cancelled.
    BOOL m_bModifiedBeforeCapture = FALSE;
    RECT m_rcNormal = {0, 0, 0, 0};

signals:
    // A capture has ended (`command`: ID_CAPTURE_REGION, _WINDOW, _DESKTOP, _LAST_REGION or
    // _REGION_PIN): with a new picture in the document or a new pin, or with none (cancelled, or
    // the screen could not be read). Sent by EndCapture alone.
    void CaptureEnded(UINT command, bool captured);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // No menu of toolbars on a right click: View's 工具栏 shows and hides the one toolbar.
    QMenu *createPopupMenu() override { return nullptr; }

private:
    BOOL HasFrameCommand(UINT id) const;
    // Takes the frame off the screen before a grab.
    void StepAside();
    // Says once, in the message pane, that hotkeys are to be bound in the desktop's settings.
    void SayHotKeysMissing();
    // The desktop did not grant a hotkey asked of it: said once, as the missing ones are.
    void SayHotKeysRefused();
    // What the screen shows in the last region (the part of it on the screen: `corner` is that
    // part's top-left); null when none is known or none could be grabbed.
    HBITMAP GrabLastRegion(SIZE &size, POINT &corner);
    // Installs a window or desktop grab (`captured` names which; its top-left pixel was at
    // `at`) and brings the frame back.
    void FinishCapture(UINT captured, HBITMAP bitmap, SIZE size, POINT at);
    // Quick capture has ended as the user chose (`how`, see QuickOverlay::Finished).
    void FinishQuickCapture(unsigned how, const QImage &picture, QPoint at);
    // Saves `picture` under the settings' folder and template, and says where in the status bar.
    void SaveAutomatically(const QImage &picture);
    // Says in the status bar that nothing was captured, and why on standard error.
    void NoCapture();
    // The commands of 标注: tools, colours, widths and the other options of new marks.
    void OnMarkCommand(UINT id);
    // Pastes what the clipboard gave (see ClipboardOffer::arrived) when Paste asked for it;
    // says in the status bar why nothing was pasted.
    void Paste(const QByteArray &data, const QString &type, QImage picture);
    // The picture in `data` of `type` (a picture, or a file list naming picture files); null
    // with the reason in `why`.
    static QImage PastedPicture(const QByteArray &data, const QString &type, QString &why);
    BOOL BuildStatusBar();
    // A click on the status bar opens the notice's folder.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void UpdateLockPanes();

    QToolBar *m_wndToolBar = nullptr;
    QToolBar *m_wndMarkBar = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QPointer<QuickOverlay> m_quick;
    std::map<UINT, QAction *> m_actions;
    std::map<UINT, QLabel *> m_panes;
    LockKeyState *m_lockKeys = nullptr;
    ClipboardOffer *m_clipboardOffer = nullptr;
    // Paste asked the clipboard for its picture, which has not come yet.
    bool m_bPasteAsked = false;
    BOOL m_bSaidHotKeysMissing = FALSE;
    // A hotkey pressed while a modal dialog of ours is open, run once the dialog has gone.
    ATOM m_pendingHotkey = 0;
    std::optional<QRect> m_lastRegion;
    QString m_lastRegionProblem;
    Settings m_settings;
    // The frame's state when the last capture took it off the screen.
    bool m_bVisibleBefore = true;
    bool m_bMinimizedBefore = false;
    // The program is ending (Exit), not just its window closing.
    bool m_bQuitting = false;
    // Hotkeys held elsewhere are said in boxes only at start, as ever.
    bool m_bStarted = false;
    // The folder the notice shown now opens on a click; empty for none.
    QString m_noticeFolder;
};
