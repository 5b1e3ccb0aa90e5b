#pragma once

// The desktop's services with their Windows names, the same on every desktop (each forwards to
// the desktop chosen for the run): global hotkeys (atoms as ids, modifiers, virtual keys, and
// WM_HOTKEY delivered to the registering window as a posted HotkeyEvent), windows, the screen,
// the pointer.

#include "platform/gdi/WinTypes.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

class QWidget;
using HWND = QWidget *;
using ATOM = DWORD; // an X atom where there is an X server

inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_F1 = 0x70; // to VK_F24, 0x87
inline constexpr UINT WM_HOTKEY = 0x0312;

// The X atom interned for `name` (elsewhere an id of the string-atom range, one per name for
// the run); 0 on failure.
ATOM GlobalAddAtomA(const char *name);
// `virtualKey`: a digit or capital letter, VK_F1 to VK_F24, or VK_SNAPSHOT (Print). FALSE when
// another program holds the key or no global hotkeys exist on this desktop. Where
// the desktop holds the keys for us (Wayland's shortcuts portal) the hotkey is asked for under
// its atom's name with `description` for the desktop's list, TRUE is returned at once, and a
// refusal comes later as a refused HotkeyEvent.
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey,
                    const QString &description = {});
BOOL UnregisterHotKey(HWND window, int id);
// The keys the desktop granted for hotkey `id` as it writes them, where it grants keys itself (a
// portal); empty where the keys are simply those asked for, or not known yet.
QString HotKeyGranted(HWND window, int id);
// FALSE where no global hotkeys can be had: neither X11 nor a shortcuts portal.
BOOL HotKeysAvailable();

// Windows of any program, as the desktop numbers them; 0 for none.
using WindowId = DWORD;
class QImage;

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

// The whole desktop, every monitor, as a window.
WindowId GetDesktopWindow();
// The window in the foreground (on X11 _NET_ACTIVE_WINDOW, else the one with the input focus);
// 0 for none. Asks nobody: where the user picks windows, it stands for the one they will pick.
WindowId GetForegroundWindow();
// The other programs' top-level windows on the screen, topmost first, by the window manager's
// stacking order: each its whole rectangle as GetWindowRect gives it, in screen pixels. Desktop
// backgrounds are no windows here. Empty where the desktop does not tell.
std::vector<QRect> VisibleWindowRects();
// The window's whole rectangle in screen coordinates: its window-manager frame (caption and
// borders) where it has one.
BOOL GetWindowRect(WindowId window, RECT *rect);
int GetSystemMetrics(int index);
// The monitor that shows `point` (the nearest one if none does), in screen pixels; the whole
// screen where monitors are not known.
RECT MonitorRectFromPoint(POINT point);
// Between screen pixels and Qt's logical coordinates, by the scale of the monitor concerned
// (monitors may differ): where a top-level window must go to lie at `point`, and where a
// top-level window of logical geometry `rect` lies.
QPoint PhysicalToLogicalPoint(POINT point);
RECT LogicalToPhysicalRect(const QRect &rect);
BOOL GetCursorPos(POINT *point);
// Moves the pointer to (x, y) on the screen, clamped to it; the server reports the move to the
// window under it as any move.
BOOL SetCursorPos(int x, int y);
// The pointer's current shape, whatever program shows it, as a premultiplied ARGB image; null
// where it cannot be read.
QImage GetCursorImage();
// Shows `window` as the capture surface: frameless, above every other window, over the whole
// desktop from its top-left corner; and back to an ordinary window of the window manager's.
void ShowOverDesktop(HWND window);
void ShowAsOrdinaryWindow(HWND window);
// Shows `window` again after a capture stepped it aside: restored, in front.
void BringBack(HWND window);
// Makes the not yet shown `window` a picture pinned on the screen: kept above other windows and
// out of task bars and pagers where the desktop has them.
void PinAboveOthers(HWND window);
// Whether the window manager shows `window` iconified, asked of the desktop now.
BOOL IsIconic(HWND window);
// Waits, at most `timeoutMs`, until the window manager shows `window` iconified, handling none
// of the program's events meanwhile; whether it does.
BOOL WaitUntilIconic(HWND window, int timeoutMs);
// Sends what our windows asked of the display so far.
void FlushDisplay();
