/*
 * Builds the main frame's command actions from the resource tables and hangs them on the menu bar,
 * the two toolbars and the tray menu. actions must run first, because menus, toolBar and
 * markToolBar look up each id in its map with at(). The icons are set on those shared actions, so
 * a command shows the same icon, check state and keys wherever it appears. Each action, like each
 * tray menu entry, reaches the frame through OnCommand with its resource id.
 */
#include "FrameBuilder.h"

#include "CMainFrame.h"
#include "MarkCommands.h"
#include "PaintedIcons.h"
#include "Resource.h"
#include "res/ResourceData.h"
#include "settings/Settings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <tuple>

FrameBuilder::Actions FrameBuilder::actions(CMainFrame &frame)
{
    Actions actions;
    // Keyed by id, so each command gets one action even when it appears in several popups; a later
    // popup's text replaces an earlier one's.
    std::map<UINT, QString> texts;
    for (const auto &popup : ResourceData::menu()) {
        for (const auto &item : popup.items) {
            if (item.id)
                texts[item.id] = QString::fromUtf8(item.text);
        }
    }
    // emplace leaves an existing menu text in place, so ID_FILE_NEW gets an action named from its
    // prompt only when no menu item carries it.
    texts.emplace(ID_FILE_NEW, QString());
    for (const auto &[id, text] : texts) {
        // The string resource holds the status prompt and the tooltip separated by a newline;
        // value() yields an empty string for a missing part, so a prompt without a newline gives
        // no tooltip.
        const QStringList prompt = ResourceData::string(id).split('\n');
        auto *action = new QAction(text.isEmpty() ? prompt.value(0) : text, &frame);
        action->setStatusTip(prompt.value(0));
        action->setToolTip(prompt.value(1));
        frame.addAction(action); // keys work while the menu bar is off, as in capture mode
        QObject::connect(action, &QAction::triggered, &frame,
                         [&frame, id = id] { frame.OnCommand(id); });
        actions[id] = action;
    }
    // Several accelerator rows for one id become that action's list of shortcuts; rows whose id
    // has no action are dropped.
    std::map<UINT, QList<QKeySequence>> keys;
    for (const auto &accelerator : ResourceData::accelerators())
        keys[accelerator.id] << QKeySequence(QString::fromLatin1(accelerator.keys));
    for (const auto &[id, sequences] : keys) {
        const auto found = actions.find(id);
        if (found != actions.end())
            found->second->setShortcuts(sequences);
    }
    // Checkable actions show their on or off state in menus and toolbars; among the mark commands,
    // delete and colour stay plain commands.
    actions[ID_VIEW_TOOLBAR]->setCheckable(true);
    actions[ID_VIEW_STATUS_BAR]->setCheckable(true);
    for (const auto &[id, action] : actions)
        if (markCommand(id) && id != ID_MARK_DELETE && id != ID_MARK_COLOUR)
            action->setCheckable(true);
    return actions;
}

void FrameBuilder::menus(CMainFrame &frame, const Actions &actions)
{
    QMenuBar *bar = frame.menuBar();
    for (const auto &popup : ResourceData::menu()) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(popup.text));
        // Command state is refreshed through UpdateCommandUI just before each popup opens.
        QObject::connect(menu, &QMenu::aboutToShow, &frame, &CMainFrame::UpdateCommandUI);
        for (const auto &item : popup.items) {
            if (item.id)
                menu->addAction(actions.at(item.id));
            else
                menu->addSeparator();
        }
    }
}

QToolBar *FrameBuilder::toolBar(CMainFrame &frame, const Actions &actions)
{
    auto *bar = new QToolBar(&frame);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setIconSize(QSize(32, 32));
    for (const auto &button : ResourceData::toolbar()) {
        if (!button.id) {
            bar->addSeparator();
            continue;
        }
        QAction *action = actions.at(button.id);
        action->setIcon(
            QIcon(QStringLiteral(":/res/icons/%1.png").arg(QLatin1String(button.icon))));
        bar->addAction(action);
    }
    frame.addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

QToolBar *FrameBuilder::markToolBar(CMainFrame &frame, const Actions &actions)
{
    auto *bar = new QToolBar(&frame);
    bar->setObjectName(QStringLiteral("marks"));
    bar->setIconSize(QSize(32, 32));
    // Assumes the tool ids run contiguously from select to crop; at() throws for any id in that
    // range without an action.
    for (UINT id = ID_MARK_SELECT; id <= ID_MARK_CROP; ++id) {
        actions.at(id)->setIcon(PaintedIcons::tool(id));
        bar->addAction(actions.at(id));
    }
    bar->addSeparator();
    for (const auto &[id, rgb] : kColours) {
        actions.at(id)->setIcon(PaintedIcons::colour(rgb));
        bar->addAction(actions.at(id));
    }
    bar->addAction(actions.at(ID_MARK_COLOUR));
    frame.addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

QSystemTrayIcon *FrameBuilder::trayIcon(CMainFrame &frame, const Settings &settings)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    auto *icon = new QSystemTrayIcon(frame.windowIcon(), &frame);
    icon->setToolTip(ResourceData::string(AFX_IDS_APP_TITLE));
    auto *menu = new QMenu(&frame);
    // Each with the keys chosen for it.
    const std::tuple<const char *, QString, UINT> items[] = {
        {"抓取区域", settings.region, ID_CAPTURE_REGION},
        {"抓取顶层窗口", settings.window, ID_CAPTURE_WINDOW},
        {"抓取桌面", settings.desktop, ID_CAPTURE_DESKTOP},
        {"抓取区域并贴图", settings.regionPin, ID_CAPTURE_REGION_PIN},
        {"快速抓图", settings.quick, ID_CAPTURE_QUICK}};
    for (const auto &[text, keys, id] : items)
        menu->addAction(QString::fromUtf8(text) + (keys.isEmpty() ? QString() : '\t' + keys),
                        &frame, [&frame, id = id] { frame.OnCommand(id); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("显示主窗口"), &frame, &CMainFrame::ShowFromTray);
    menu->addAction(QStringLiteral("退出"), &frame, [&frame] { frame.OnCommand(ID_APP_EXIT); });
    icon->setContextMenu(menu);
    QObject::connect(icon, &QSystemTrayIcon::activated, &frame,
                     [&frame](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                             frame.ShowFromTray();
                     });
    icon->show();
    return icon;
}
