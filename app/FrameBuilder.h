#pragma once

#include <map>

class CMainFrame;
class QAction;
class QSystemTrayIcon;
class QToolBar;
class Settings;

// The frame's commands and the bars that carry them, made from the resource tables: an action
// per command with its text, prompt, tip and keys; the menus; the toolbar; the editing tools'
// toolbar; the tray icon's menu. Every action carries out its command through the frame's
// OnCommand.
class FrameBuilder {
public:
    using Actions = std::map<unsigned, QAction *>;

    // Each action is added to `frame` as well: its keys work while the menu bar is off, as in
    // capture mode.
    static Actions actions(CMainFrame &frame);
    static void menus(CMainFrame &frame, const Actions &actions);
    static QToolBar *toolBar(CMainFrame &frame, const Actions &actions);
    // The tools and the colours, their icons painted in code.
    static QToolBar *markToolBar(CMainFrame &frame, const Actions &actions);
    // The icon in the desktop's system tray, its menu naming the keys `settings` chose for each
    // capture; null where the desktop has no tray.
    static QSystemTrayIcon *trayIcon(CMainFrame &frame, const Settings &settings);
};
