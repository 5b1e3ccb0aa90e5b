#pragma once

#include "platform/desktop/Desktop.h"
#include "tests/support/RootPattern.h"

#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <functional>

// A desktop for tests without a display server: a picture as the screen, monitors and windows
// as the test scripts them, a pointer that is where the test puts it.
class FakeDesktop : public Desktop {
public:
    explicit FakeDesktop(QImage screen, std::vector<QRect> monitors = {})
        : m_screen(screen.convertToFormat(QImage::Format_RGB32)), m_monitors(std::move(monitors))
    {
        if (m_monitors.empty())
            m_monitors.push_back(m_screen.rect());
    }

    // In place of the desktop: the 640 x 480 pattern as the screen, two windows on it, the first
    // in the foreground.
    static FakeDesktop *installPattern()
    {
        auto desktop = std::make_unique<FakeDesktop>(RootPattern::image(640, 480));
        desktop->windows = {QRect(100, 50, 200, 150), QRect(0, 0, 640, 30)};
        desktop->foreground = 2;
        FakeDesktop *fake = desktop.get();
        Desktop::replace(std::move(desktop));
        return fake;
    }

    // Scripted: the other programs' windows, topmost first (window n + 2 is windows[n]); the one
    // in the foreground (0: none); where the pointer is; a screen that cannot be read; what the
    // user does in a pick (where the desktop lets the user pick windows).
    std::vector<QRect> windows;
    Window foreground = 0;
    std::optional<QPoint> pointerAt;
    bool unreadable = false;
    std::optional<Shot::Outcome> pick;
    // Where the desktop answers for the whole desktop as a portal does: `whileAsked` runs while
    // the answer is awaited, from an event loop of the wait's own, and the answer is
    // `desktopAnswer` (the picture where it is Taken).
    std::function<void()> whileAsked;
    Shot::Outcome desktopAnswer = Shot::Taken;
    // Where the desktop has a dialog of its own for our hotkeys' keys: what the user chooses in
    // it (granted to every hotkey), and how often it was opened.
    std::optional<QString> keysChosenOnDesktop;
    QString keysGranted;
    int hotkeyDialogs = 0;

    QString name() const override { return QStringLiteral("fake"); }
    unsigned capabilities() const override
    {
        return ReadsScreen | MovesPointer | PlacesWindows | (pick ? unsigned(PicksWindows) : 0u) |
               (keysChosenOnDesktop ? unsigned(ChoosesHotkeys) : 0u);
    }
    QString hotkeyGranted(QWidget *, int) override { return keysGranted; }
    void chooseHotkeys(QWidget *) override
    {
        ++hotkeyDialogs;
        keysGranted = keysChosenOnDesktop.value_or(QString());
    }
    QRect screenRect() const override { return m_screen.rect(); }
    std::vector<QRect> monitors() const override { return m_monitors; }
    bool grab(const QRect &area, QImage &dst, QPoint to) override
    {
        if (unreadable || !dst.rect().contains(QRect(to, area.size())))
            return false;
        copyArea(m_screen, area, dst, to);
        // What no monitor shows is black, as on a real screen.
        QRegion hidden = QRegion(area);
        for (const QRect &monitor : m_monitors)
            hidden -= monitor;
        QPainter painter(&dst);
        for (const QRect &part : hidden)
            painter.fillRect(part.translated(to - area.topLeft()), Qt::black);
        return true;
    }

    Window desktopWindow() const override { return 1; }
    Window foregroundWindow() override { return pick ? kPicked : foreground; }
    std::optional<QRect> windowRect(Window window) override
    {
        if (window == 1)
            return screenRect();
        if (window >= 2 && window - 2 < windows.size())
            return windows[window - 2];
        return std::nullopt;
    }
    std::vector<QRect> visibleWindows() override { return windows; }
    Shot snapshot(Window window, bool clientOnly) override
    {
        if (window == 1 && whileAsked) {
            QEventLoop wait;
            QTimer::singleShot(0, &wait, [this, &wait] {
                whileAsked();
                wait.quit();
            });
            wait.exec();
        }
        if (window == 1 && desktopAnswer != Shot::Taken)
            return {desktopAnswer, {}, {}, QStringLiteral("the desktop did not give it")};
        if (window != kPicked)
            return Desktop::snapshot(window, clientOnly);
        if (*pick != Shot::Taken)
            return {*pick, {}, {}, QStringLiteral("the user said no")};
        return {Shot::Taken, windows.at(0), m_screen.copy(windows.at(0)), {}};
    }

    std::optional<QPoint> pointer() override { return pointerAt; }
    bool movePointer(QPoint point) override
    {
        pointerAt = QPoint(std::clamp(point.x(), 0, m_screen.width() - 1),
                           std::clamp(point.y(), 0, m_screen.height() - 1));
        return true;
    }

private:
    static constexpr Window kPicked = 0xFFFF;
    QImage m_screen;
    std::vector<QRect> m_monitors;
};
