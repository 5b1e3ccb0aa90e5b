#pragma once

#include "platform/desktop/Desktop.h"

#include <QTest>

// What every desktop does alike, as cases run against each (the fake, an X server, a Wayland
// compositor): `truth` is what its screen shows, from its top-left corner.
namespace DesktopContract {

inline void addCases()
{
    QTest::addColumn<QString>("contractCase");
    for (const char *name : {"desktop pixels", "an area across the edge", "pointer position",
                             "a grab that cannot be done", "snapshots"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

inline void check(Desktop &desktop, const QImage &truth)
{
    QFETCH(QString, contractCase);
    const QRect screen = desktop.screenRect();
    if (contractCase == "desktop pixels") {
        QCOMPARE(screen, truth.rect());
        QImage shot(screen.size(), QImage::Format_RGB32);
        QVERIFY(desktop.grab(screen, shot, QPoint(0, 0)));
        QCOMPARE(shot, truth.convertToFormat(QImage::Format_RGB32));
    } else if (contractCase == "an area across the edge") {
        // Across the bottom-right corner, into a larger picture at an offset: what lies off
        // the screen is opaque black, the rest as shown, and nothing around the area changes.
        const QRect area(screen.right() - 9, screen.bottom() - 4, 20, 10);
        QImage shot(30, 20, QImage::Format_RGB32);
        shot.fill(0xFF123456u);
        QVERIFY(desktop.grab(area, shot, QPoint(5, 5)));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QPoint at = QPoint(x, y) - QPoint(5, 5) + area.topLeft();
                const QRgb expected = !QRect(5, 5, 20, 10).contains(x, y) ? 0xFF123456u
                                      : screen.contains(at)               ? truth.pixel(at)
                                                                          : 0xFF000000u;
                QCOMPARE(shot.pixel(x, y), expected);
            }
    } else if (contractCase == "pointer position") {
        // Where the desktop moves the pointer, it is found where it was put (clamped to the
        // screen); where it cannot, it says so.
        const QPoint target(screen.width() / 3, screen.height() / 4);
        const bool moved = desktop.movePointer(target);
        if (desktop.can(Desktop::MovesPointer))
            QVERIFY(moved);
        if (moved) {
            QTRY_COMPARE(desktop.pointer(), std::optional<QPoint>(target));
            QVERIFY(desktop.movePointer(QPoint(-50, screen.height() + 50)));
            QTRY_COMPARE(desktop.pointer(), std::optional<QPoint>(QPoint(0, screen.height() - 1)));
        }
    } else if (contractCase == "a grab that cannot be done") {
        // A destination too small for the area is refused and left as it was.
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(0xFF654321u);
        const QImage before = small;
        QVERIFY(!desktop.grab(QRect(0, 0, 16, 16), small, QPoint(0, 0)));
        QVERIFY(!desktop.grab(QRect(0, 0, 8, 8), small, QPoint(4, 0)));
        QCOMPARE(small, before);
    } else if (contractCase == "snapshots") {
        const Desktop::Shot whole = desktop.snapshot(desktop.desktopWindow(), false);
        QCOMPARE(whole.outcome, Desktop::Shot::Taken);
        QCOMPARE(whole.area, screen);
        if (!whole.picture.isNull())
            QCOMPARE(whole.picture, truth.convertToFormat(QImage::Format_RGB32));
        // No window: failed, and the reason said.
        const Desktop::Shot none = desktop.snapshot(0, false);
        QCOMPARE(none.outcome, Desktop::Shot::Failed);
        QVERIFY(!none.reason.isEmpty());
    }
}

} // namespace DesktopContract
