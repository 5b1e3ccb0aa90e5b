#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class LayerSurface;
class QAction;
class QMenu;

// A menu for a widget on the overlay layer, which Qt's own menus cannot open from (they need a
// window of Qt's as their parent): a QMenu's actions drawn on a popup of the layer surface, a
// submenu on a popup of its own. It lives as a hidden child of the QMenu it shows.
class LayerMenu : public QWidget {
    Q_OBJECT

public:
    // Opens `menu`'s actions at `at` (in the coordinates of `parent`'s widget) and returns at
    // once. The action chosen is triggered once the menu has gone; chosen or dismissed (a click
    // elsewhere, Esc), the menu is deleted with `menu`.
    static void Popup(QMenu *menu, LayerSurface &parent, QPoint at);
    ~LayerMenu() override;

    // The open menu at its deepest level, and where the action labelled `label` (its text before
    // the shortcut) is on it, in its own coordinates.
    static LayerMenu *Open();
    QRect ActionRect(const QString &label) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Row {
        QAction *action;
        QRect rect;
    };

    LayerMenu(QMenu *menu, LayerMenu *parentMenu);
    bool Show(LayerSurface &parent, const QRect &anchor);
    int RowAt(QPoint p) const;
    void Hover(int row);
    void Choose(QAction *action);

    QMenu *m_menu;
    LayerMenu *m_parentMenu;
    std::vector<Row> m_rows;
    int m_hover = -1;
    bool m_armed = false; // the pointer has moved or pressed on the menu since it opened
    std::unique_ptr<LayerSurface> m_surface;
    QPointer<LayerMenu> m_submenu;
};
