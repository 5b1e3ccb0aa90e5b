/*
 * Builds a four-tab settings dialog from a Settings value and hands the user's choices back
 * through Chosen. Each page function creates its widgets and stores them in the member pointers
 * that Chosen, CheckKeys and ShowGranted read later, so all pages are built in the constructor
 * before any of these run. A hotkey editor is checked against the other editors and against the
 * injected KeyCheck when its keys change. The keys granted through the Granted callback are
 * refreshed whenever the window is activated, and a focused hotkey editor grabs the keyboard
 * through the event filter.
 */
#include "SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// These row labels use the same index as Settings::hotkey, so entry 0 is the region hotkey.
// CheckKeys also names a conflicting row with them.
const char *const kKeyNames[Settings::kHotkeys] = {"截取屏幕区域", "截取前台窗口", "截取整个桌面",
                                                   "抓取区域并贴图", "快速抓图"};
// This is the combo box's order: each label is shown in upper case, and the item data is the
// lower-case name that Settings accepts.
const char *const kFormats[] = {"png", "jpg", "bmp", "gif", "tif"};

} // namespace

SettingsDialog::SettingsDialog(const Settings &settings, KeyCheck check, Granted granted,
                               std::function<void()> chooseOnDesktop, QWidget *parent)
    : QDialog(parent), m_check(std::move(check)), m_granted(std::move(granted))
{
    setWindowTitle(QStringLiteral("选项"));
    auto *tabs = new QTabWidget;
    // Each page call fills member pointers. The CheckKeys calls in HotkeyPage already use m_check,
    // which the initializer list has set.
    tabs->addTab(HotkeyPage(settings, chooseOnDesktop), QStringLiteral("热键"));
    tabs->addTab(AfterCapturePage(settings), QStringLiteral("抓图后"));
    tabs->addTab(CapturePage(settings), QStringLiteral("抓取内容"));
    tabs->addTab(GeneralPage(settings), QStringLiteral("常规"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // The pages first: a hotkey editor with the focus takes every key, Esc and Tab included.
    tabs->tabBar()->setFocus();
}

QWidget *SettingsDialog::HotkeyPage(const Settings &settings,
                                    const std::function<void()> &chooseOnDesktop)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // A default-constructed Settings supplies each row's default keys, and each reset lambda
    // captures its own copy by value.
    const Settings defaults;
    for (int which = 0; which < Settings::kHotkeys; ++which) {
        auto *editor = new QKeySequenceEdit(
            QKeySequence::fromString(settings.hotkey(which), QKeySequence::PortableText));
        editor->setClearButtonEnabled(true);
        auto *reset = new QPushButton(QStringLiteral("恢复默认"));
        auto *problem = new QLabel;
        problem->setStyleSheet(QStringLiteral("color: #d00000"));
        m_keys[which] = editor;
        m_keyProblems[which] = problem;
        m_keysGranted[which] = new QLabel;
        // This lets eventFilter grab and release the keyboard as this editor gains and loses
        // focus.
        editor->installEventFilter(this);
        // One key combination: the first of what was typed.
        connect(editor, &QKeySequenceEdit::editingFinished, this, [this, editor, which] {
            const QKeySequence typed = editor->keySequence();
            // Only the first combination is kept: typing Ctrl+A then Ctrl+B leaves Ctrl+A.
            if (typed.count() > 1)
                editor->setKeySequence(QKeySequence(typed[0]));
            CheckKeys(which);
        });
        // A cleared editor is checked at once, while a typed sequence is checked only when editing
        // finishes.
        connect(editor, &QKeySequenceEdit::keySequenceChanged, this, [this, editor, which] {
            if (editor->keySequence().isEmpty())
                CheckKeys(which);
        });
        connect(reset, &QPushButton::clicked, this,
                [this, editor, which, keys = defaults.hotkey(which)] {
                    editor->setKeySequence(
                        QKeySequence::fromString(keys, QKeySequence::PortableText));
                    CheckKeys(which);
                });
        auto *row = new QHBoxLayout;
        row->addWidget(editor, 1);
        row->addWidget(reset);
        auto *cell = new QVBoxLayout;
        cell->addLayout(row);
        cell->addWidget(problem);
        cell->addWidget(m_keysGranted[which]);
        form->addRow(QString::fromUtf8(kKeyNames[which]), cell);
        // CheckKeys updates only its own row and skips rows not built yet, so a duplicate is
        // reported beside the later of the two rows.
        CheckKeys(which);
    }
    // Without a callback the button is left out.
    if (chooseOnDesktop) {
        auto *onDesktop = new QPushButton(QStringLiteral("在桌面设置中更改按键…"));
        connect(onDesktop, &QPushButton::clicked, this, chooseOnDesktop);
        form->addRow(onDesktop);
    }
    // The granted-key labels all exist by now, so they can be filled in.
    ShowGranted();
    return page;
}

void SettingsDialog::ShowGranted()
{
    // What the desktop made of the keys last asked for (it may have let the user choose).
    const QStringList granted = m_granted ? m_granted() : QStringList();
    for (int which = 0; which < Settings::kHotkeys; ++which) {
        // value() returns an empty string past the list's end, so a shorter list, or no callback
        // at all, hides the label for the hotkeys it lacks.
        const QString keys = granted.value(which);
        m_keysGranted[which]->setText(keys.isEmpty() ? QString()
                                                     : QStringLiteral("桌面授予的按键：") + keys);
        m_keysGranted[which]->setVisible(!keys.isEmpty());
    }
}

bool SettingsDialog::event(QEvent *event)
{
    // Back from the desktop's own dialog for the keys.
    if (event->type() == QEvent::WindowActivate)
        ShowGranted();
    return QDialog::event(event);
}

QWidget *SettingsDialog::AfterCapturePage(const Settings &settings)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // Each box is appended to the page's column in call order, so the calls below set what the
    // user sees: show, copy, save, then the form, then pin, sound and quick show.
    const auto box = [&](const char *text, bool on) {
        auto *check = new QCheckBox(QString::fromUtf8(text));
        check->setChecked(on);
        layout->addWidget(check);
        return check;
    };
    m_show = box("显示在主窗口", settings.show);
    m_copy = box("复制到剪贴板", settings.copy);
    m_save = box("自动保存", settings.save);
    auto *form = new QFormLayout;
    m_folder = new QLineEdit(settings.folder);
    auto *browse = new QPushButton(QStringLiteral("浏览…"));
    // An empty result means the user cancelled, which leaves the folder as it was.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("保存到"), m_folder->text());
        if (!chosen.isEmpty())
            m_folder->setText(chosen);
    });
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    form->addRow(QStringLiteral("文件夹"), folderRow);
    m_template = new QLineEdit(settings.nameTemplate);
    m_template->setToolTip(QStringLiteral("%Y 年 %m 月 %d 日 %H 时 %M 分 %S 秒；同名时加上序号"));
    form->addRow(QStringLiteral("文件名"), m_template);
    m_format = new QComboBox;
    for (const char *format : kFormats)
        m_format->addItem(QString::fromLatin1(format).toUpper(), QString::fromLatin1(format));
    // findData gives -1 for a format not in the list, and max turns that into the first entry,
    // PNG.
    m_format->setCurrentIndex(std::max(0, m_format->findData(settings.format)));
    form->addRow(QStringLiteral("格式"), m_format);
    layout->addLayout(form);
    // The folder field, browse button, template and format follow the save box, and they start
    // enabled only when saving is on.
    for (QWidget *part : {static_cast<QWidget *>(m_folder), static_cast<QWidget *>(browse),
                          static_cast<QWidget *>(m_template), static_cast<QWidget *>(m_format)}) {
        part->setEnabled(settings.save);
        connect(m_save, &QCheckBox::toggled, part, &QWidget::setEnabled);
    }
    m_pin = box("贴到屏幕", settings.pin);
    m_sound = box("播放声音", settings.sound);
    m_quickShow = box("快速抓图后也显示在主窗口", settings.quickShow);
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::CapturePage(const Settings &settings)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    m_cursor = new QCheckBox(QStringLiteral("包含鼠标指针"));
    m_cursor->setChecked(settings.cursor);
    form->addRow(m_cursor);
    m_delay = new QSpinBox;
    // This matches the range load accepts, so a value from the dialog passes its check after a
    // round trip.
    m_delay->setRange(0, 10);
    m_delay->setSuffix(QStringLiteral(" 秒"));
    m_delay->setValue(settings.delay);
    form->addRow(QStringLiteral("窗口和桌面热键的延时"), m_delay);
    m_scrollLimit = new QSpinBox;
    m_scrollLimit->setRange(Settings::kLeastScrollLimit, Settings::kMostScrollLimit);
    // A step of 1000 moves between the limits in whole thousands.
    m_scrollLimit->setSingleStep(1000);
    m_scrollLimit->setSuffix(QStringLiteral(" 像素"));
    m_scrollLimit->setValue(settings.scrollLimit);
    form->addRow(QStringLiteral("长截图的最大高度"), m_scrollLimit);
    return page;
}

QWidget *SettingsDialog::GeneralPage(const Settings &settings)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    m_autostart = new QCheckBox(QStringLiteral("登录时启动"));
    m_autostart->setChecked(settings.autostart);
    form->addRow(m_autostart);
    m_tray = new QCheckBox(QStringLiteral("显示托盘图标"));
    m_tray->setChecked(settings.tray);
    form->addRow(m_tray);
    m_close = new QComboBox;
    m_close->addItem(QStringLiteral("退出程序"));
    m_close->addItem(QStringLiteral("在托盘中继续运行"));
    // Index 1 means keep running in the tray, and Chosen maps it back to closeToTray.
    m_close->setCurrentIndex(settings.closeToTray ? 1 : 0);
    form->addRow(QStringLiteral("关闭主窗口时"), m_close);
    return page;
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The grab sends every key to the editor, even keys used as global shortcuts. Releasing on
    // focus loss or hide keeps the keyboard from staying grabbed once the editor is gone from
    // view.
    if (auto *editor = qobject_cast<QKeySequenceEdit *>(watched)) {
        if (event->type() == QEvent::FocusIn)
            editor->grabKeyboard();
        else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
            editor->releaseKeyboard();
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::CheckKeys(int which)
{
    const QString keys = m_keys[which]->keySequence().toString(QKeySequence::PortableText);
    QString problem;
    // The loop stops at the first other row with the same keys. Empty keys never conflict, so
    // several hotkeys may be cleared at once.
    for (int other = 0; other < Settings::kHotkeys && problem.isEmpty(); ++other)
        if (other != which && m_keys[other] && !keys.isEmpty() &&
            m_keys[other]->keySequence().toString(QKeySequence::PortableText) == keys)
            problem = QStringLiteral("与“%1”相同").arg(QString::fromUtf8(kKeyNames[other]));
    // The external check runs only when no other row conflicts, and it also receives empty keys.
    if (problem.isEmpty() && m_check)
        problem = m_check(keys);
    m_keyProblems[which]->setText(problem);
    // The label is hidden when it has no text, so a row without a problem takes no space.
    m_keyProblems[which]->setVisible(!m_keyProblems[which]->text().isEmpty());
}

QString SettingsDialog::KeyProblem(int which) const
{
    return m_keyProblems[which]->text();
}

QString SettingsDialog::KeyGranted(int which) const
{
    return m_keysGranted[which]->text();
}

Settings SettingsDialog::Chosen() const
{
    Settings settings;
    for (int which = 0; which < Settings::kHotkeys; ++which)
        settings.hotkey(which) = m_keys[which]->keySequence().toString(QKeySequence::PortableText);
    settings.show = m_show->isChecked();
    settings.copy = m_copy->isChecked();
    settings.save = m_save->isChecked();
    settings.pin = m_pin->isChecked();
    settings.sound = m_sound->isChecked();
    settings.quickShow = m_quickShow->isChecked();
    settings.folder = m_folder->text();
    settings.nameTemplate = m_template->text();
    // The item data holds the lower-case format name rather than the upper-case label.
    settings.format = m_format->currentData().toString();
    settings.cursor = m_cursor->isChecked();
    settings.delay = m_delay->value();
    settings.scrollLimit = m_scrollLimit->value();
    settings.autostart = m_autostart->isChecked();
    settings.tray = m_tray->isChecked();
    settings.closeToTray = m_close->currentIndex() == 1;
    return settings;
}
