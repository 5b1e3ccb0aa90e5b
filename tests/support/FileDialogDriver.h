#pragma once

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <functional>

// Drives the file dialogs that come up while it lives: each step waits until a visible file
// dialog shows what `ready` asks for, then `act`s on it. Steps run from a timer, so a dialog
// that closes and comes back in its own loop is met again by the next step. After `giveUpMs`
// any dialog still open is rejected, so a step that never comes fails the test, not the run.
class FileDialogDriver : public QObject {
public:
    using Check = std::function<bool(QFileDialog *)>;
    using Act = std::function<void(QFileDialog *)>;

    explicit FileDialogDriver(int giveUpMs = 10000)
    {
        connect(&m_timer, &QTimer::timeout, this, &FileDialogDriver::poll);
        m_timer.start(20);
        m_giveUp.setSingleShot(true);
        connect(&m_giveUp, &QTimer::timeout, this, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        m_giveUp.start(giveUpMs);
    }

    void then(Check ready, Act act) { m_steps.push_back({std::move(ready), std::move(act)}); }
    bool finished() const { return m_steps.empty(); }

    // The names the dialog lists in its current folder, sorted.
    static QStringList listing(QFileDialog *dialog)
    {
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QStringList names;
        if (!view || !view->model())
            return names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names << view->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    }

    static QLineEdit *nameEdit(QFileDialog *dialog)
    {
        return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (m_steps.empty() || !dialog || !dialog->isVisible() || !m_steps.front().first(dialog))
            return;
        const Act act = m_steps.front().second;
        m_steps.erase(m_steps.begin());
        act(dialog);
    }

    std::vector<std::pair<Check, Act>> m_steps;
    QTimer m_timer;
    QTimer m_giveUp;
};
