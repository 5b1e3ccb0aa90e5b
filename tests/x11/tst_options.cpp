#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "platform/x11/X11Connection.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"
#include "tests/support/AppSession.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RootPattern.h"
#include "tests/support/TakeClipboard.h"
#include "view/CPravikView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeySequenceEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// 选项 as a user meets it: hotkeys chosen in the dialog with the keyboard and held after a
// restart, keys other programs hold marked there, captures saved under the name template and
// copied, a damaged settings file, and the session's autostart entry.
class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
        Settings::usePath({});
    }
    void cleanup()
    {
        if (AfxGetApp()->m_pMainWnd)
            AfxGetApp()->ExitInstance();
    }
    void hotkeysChosenInTheDialog();
    void capturesSavedAndCopied();
    void delayedAndUnseenCaptures();
    void damagedFileGivesTheDefaults_data();
    void damagedFileGivesTheDefaults();
    void startsWithTheSession();
    void generalAsTheReadmeWritesIt_data();
    void generalAsTheReadmeWritesIt();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

CMainFrame *frame()
{
    return AfxGetApp()->m_pMainWnd;
}

// Another X client holding Ctrl+`modifier`+`key` on the root, as another program's hotkey does.
xcb_connection_t *holdKey(char key, uint16_t modifier)
{
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, xcb_keysym_t(key));
    xcb_request_check(other,
                      xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | modifier,
                                           codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    free(codes);
    xcb_key_symbols_free(symbols);
    return other;
}

// Runs `steps` on the settings dialog once it is open, then presses its OK button.
void inTheDialog(const std::function<void(SettingsDialog *)> &steps)
{
    QTimer::singleShot(0, [steps] {
        auto *dialog = qobject_cast<SettingsDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        steps(dialog);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    frame()->OnCommand(ID_VIEW_OPTIONS);
}

// Types `keys` into hotkey editor `which` with the keyboard, as the user does.
void typeKeys(SettingsDialog *dialog, int which, const QString &keys)
{
    QKeySequenceEdit *editor = dialog->KeyEditor(which);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(xdotool({"key", keys}));
    // The editor takes the keys as done once typing has paused.
    QTRY_COMPARE_WITH_TIMEOUT(editor->keySequence().count(), 1, 5000);
    QTest::qWait(1200);
}

bool entersCaptureMode(const QString &keys)
{
    xdotool({"key", keys});
    const bool entered = QTest::qWaitFor([] { return bool(frame()->Flow().selecting()); }, 3000);
    if (entered) {
        QTest::qWait(300);
        xdotool({"key", "Escape"});
        return QTest::qWaitFor([] { return !frame()->Flow().selecting(); }, 3000);
    }
    return entered;
}

} // namespace

void TestOptions::hotkeysChosenInTheDialog()
{
    xcb_connection_t *other = holdKey('h', XCB_MOD_MASK_1); // Ctrl+Alt+H, elsewhere
    QVERIFY(startApplication());
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    QString problem;
    inTheDialog([&](SettingsDialog *dialog) {
        typeKeys(dialog, 1, "ctrl+alt+h");
        problem = dialog->KeyProblem(1);
        typeKeys(dialog, 1, "ctrl+shift+9"); // back to its own
        typeKeys(dialog, 0, "ctrl+alt+r");
        QCOMPARE(dialog->KeyProblem(0), QString());
    });
    QCOMPARE(problem, QStringLiteral("已被其他程序占用"));
    QCOMPARE(frame()->CurrentSettings().region, QStringLiteral("Ctrl+Alt+R"));
    QVERIFY(entersCaptureMode("ctrl+alt+r"));
    QVERIFY(!entersCaptureMode("ctrl+shift+0"));
    // Held after a restart; and the old key, now held by another program, is no box at start.
    AfxGetApp()->ExitInstance();
    xcb_connection_t *zero = holdKey('0', XCB_MOD_MASK_SHIFT);
    ModalAnswerer answerer;
    QVERIFY(startApplication());
    QCOMPARE(answerer.texts, QStringList());
    QVERIFY(entersCaptureMode("ctrl+alt+r"));
    xcb_disconnect(zero);
    xcb_disconnect(other);
}

void TestOptions::capturesSavedAndCopied()
{
    RootPattern::paint(x11Connection());
    QTemporaryDir folder;
    Settings chosen;
    chosen.save = true;
    chosen.copy = true;
    chosen.folder = folder.path();
    QVERIFY(chosen.write());
    QVERIFY(startApplication());
    AfxGetApp()->m_strAppDir = QStringLiteral(ONDRAVA_BUILD_DIR); // the clipboard's helper
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    // Three in a row, most within one second: a counter keeps their names apart.
    for (int i = 0; i < 3; ++i)
        frame()->OnCommand(ID_CAPTURE_DESKTOP);
    QStringList saved = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(saved.size(), 3);
    const QRegularExpression named(R"(截图_\d{8}_\d{6}( \([234]\))?\.png)");
    for (const QString &name : saved) {
        QVERIFY2(named.match(name).hasMatch(), qPrintable(name));
        QCOMPARE(pixelsOf(QImage(folder.filePath(name))), RootPattern::image(1920, 1080));
    }
    // A region too.
    AfxGetApp()->m_pDoc->m_bDrawCursor = FALSE;
    frame()->OnCommand(ID_CAPTURE_REGION);
    QVERIFY(frame()->Flow().selecting());
    AfxGetApp()->m_pView->Selection().OnLButtonDown({100, 120});
    AfxGetApp()->m_pView->Selection().OnLButtonDown({400, 320});
    QVERIFY(!frame()->Flow().selecting());
    const QStringList before = saved;
    saved = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(saved.size(), 4);
    for (const QString &name : saved)
        if (!before.contains(name))
            QCOMPARE(pixelsOf(QImage(folder.filePath(name))),
                     RootPattern::image(1920, 1080).copy(100, 120, 300, 200));
    // Copied too, and it outlives the program.
    AfxGetApp()->ExitInstance();
    QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    QVERIFY(xclip.waitForFinished());
    QCOMPARE(pixelsOf(QImage::fromData(xclip.readAllStandardOutput())),
             RootPattern::image(1920, 1080).copy(100, 120, 300, 200));
    QVERIFY(takeClipboardFromTheHelper());
}

// The desktop hotkey waits the delay chosen; with 显示在主窗口 off, the frame stays out of sight
// while the capture still becomes the picture.
void TestOptions::delayedAndUnseenCaptures()
{
    QVERIFY(startApplication());
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    Settings chosen = frame()->CurrentSettings();
    chosen.delay = 1;
    chosen.show = false;
    frame()->ApplySettings(chosen);
    frame()->hide();
    QVERIFY(xdotool({"key", "ctrl+shift+8"}));
    QTest::qWait(600);
    QVERIFY(!AfxGetApp()->m_pDoc->m_bHasImage);
    QTRY_VERIFY_WITH_TIMEOUT(AfxGetApp()->m_pDoc->m_bHasImage, 5000);
    QTest::qWait(300);
    QVERIFY(!frame()->isVisible());
}

void TestOptions::damagedFileGivesTheDefaults_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("said");
    QTest::newRow("binary junk") << QByteArray("\x7f"
                                               "ELF\x02\x01\x01\0\0\0[hotkeys]\xfe",
                                               20)
                                 << "已损坏";
    QTest::newRow("a directory in its place") << QByteArray("<directory>") << "不是文件";
    QTest::newRow("unreadable") << QByteArray("<unreadable>") << "无法读取";
}

void TestOptions::damagedFileGivesTheDefaults()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, said);
    const QString path = Settings::path();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (contents == "<directory>") {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents == "<unreadable>" ? QByteArray("[hotkeys]\nregion=Ctrl+Alt+Q\n")
                                              : contents);
        file.close();
        if (contents == "<unreadable>")
            QVERIFY(file.setPermissions({}));
    }
    {
        // A file of mode 0 is unreadable to root too, as to everyone else.
        OrdinaryUser user;
        QVERIFY(user.reduced());
        QVERIFY(startApplication());
    }
    QVERIFY(frame()->statusBar()->currentMessage().contains(said));
    QVERIFY(frame()->statusBar()->currentMessage().contains("使用默认设置"));
    QCOMPARE(frame()->CurrentSettings(), Settings());
    // What is there stays as it was.
    if (contents == "binary junk") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents);
    }
}

// 登录时启动 writes and removes the session's entry, and shows what the entry is: the user's own
// file of that name shows it off and is left as it was when the box is checked.
void TestOptions::startsWithTheSession()
{
    QVERIFY(startApplication());
    const QString entry = m_home->filePath("autostart/ondrava.desktop");
    // What 登录时启动 shows when the dialog opens; then it is set to `check`, and OK pressed.
    const auto boxShows = [](std::optional<bool> check = {}) {
        bool shown = false;
        inTheDialog([&](SettingsDialog *dialog) {
            for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
                if (box->text() == QStringLiteral("登录时启动")) {
                    shown = box->isChecked();
                    if (check && *check != shown)
                        QTest::keyClick(box, Qt::Key_Space);
                }
        });
        return shown;
    };
    QVERIFY(!boxShows(true));
    QVERIFY(QFile::exists(entry));
    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    QVERIFY(validate.waitForFinished());
    QCOMPARE(validate.readAllStandardOutput() + validate.readAllStandardError(), QByteArray());
    QCOMPARE(validate.exitCode(), 0);
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(
        "Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\"\n"));
    file.close();
    QVERIFY(boxShows(false));
    QVERIFY(!QFile::exists(entry));
    const QByteArray mine = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine --at-login\n";
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(mine);
    file.close();
    QVERIFY(!boxShows(true));
    QVERIFY(frame()->statusBar()->currentMessage().contains(entry));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), mine);
}

void TestOptions::generalAsTheReadmeWritesIt_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("no tray icon") << QByteArray("[general]\ntray=false\n");
    QTest::newRow("the close box keeps it in the tray")
        << QByteArray("[general]\nclose_to_tray=true\n");
}

// The settings file written by hand as the README shows it is followed, with a tray there.
void TestOptions::generalAsTheReadmeWritesIt()
{
    QFETCH(QByteArray, contents);
    QProcess trayer;
    trayer.start("trayer", {"--edge", "top", "--widthtype", "pixel", "--width", "120"});
    QVERIFY(trayer.waitForStarted());
    const auto endTrayer = qScopeGuard([&] {
        trayer.kill();
        trayer.waitForFinished();
    });
    QVERIFY(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    QVERIFY(QDir().mkpath(QFileInfo(Settings::path()).path()));
    QFile file(Settings::path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QVERIFY(startApplication());
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    if (contents.contains("tray=false")) {
        QVERIFY(!frame()->TrayIcon());
        return;
    }
    QTRY_VERIFY(frame()->TrayIcon() && frame()->TrayIcon()->isVisible());
    frame()->close();
    QTRY_VERIFY(!frame()->isVisible());
    QTest::qWait(300);
    QVERIFY(AfxGetApp()->m_pMainWnd); // still running, in the tray
}

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
