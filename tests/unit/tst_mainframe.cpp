/*
 * Drives the running application's main frame through Qt Test. init starts a fresh application
 * before every test function and cleanup ends it, so each test begins with the frame and document
 * as they are just after start-up. Tests reach both through the application object. They change
 * the document directly, for example with installPicture, then call UpdateCommandUI so the
 * actions' enabled states match before they are read. Modal questions are answered by a
 * ModalAnswerer, which also records their texts, captions, buttons and dialog titles. The last
 * test ends the session itself and starts a new one against a state folder it prepares.
 */
#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "tests/support/AppSession.h"
#include "tests/support/ModalAnswerer.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>

// The main frame as the user meets it: menus, toolbar, panes, caption, enable rules, and the
// questions asked before closing or starting anew.
class TestMainFrame : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startUpState();
    void menusInOrder();
    void toolbarInOrder();
    void enableRulesFollowThePicture();
    void close_data();
    void close();
    void newCommandAsksFirst();
    void aboutBox();
    void viewTogglesCarryChecks();
    void barsHaveNoContextMenu();
    void longNoticeReadInFull();
    void keptPicturesNoticeOpensTheirFolder();

private:
    // Reads m_pMainWnd on every call; after a close that succeeds it is null at once, so use it
    // only while the frame is open.
    CMainFrame *frame() const { return AfxGetApp()->m_pMainWnd; }
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
    // Gives the document a blank w x h picture and marks it modified, so commands that need a
    // picture become enabled.
    void installPicture(int w, int h);
};

void TestMainFrame::init()
{
    QVERIFY(startApplication());
}

void TestMainFrame::cleanup()
{
    // Also ends the second session that keptPicturesNoticeOpensTheirFolder starts after ending the
    // first one itself.
    AfxGetApp()->ExitInstance();
}

void TestMainFrame::installPicture(int w, int h)
{
    CPravikDoc *d = doc();
    d->m_hMemDC = CreateCompatibleDC(nullptr);
    // The bitmap is made compatible with the memory DC, then selected into it; m_hOldBitmap keeps
    // what was selected before.
    d->m_hBitmap = CreateCompatibleBitmap(d->m_hMemDC, w, h);
    d->m_hOldBitmap = SelectObject(d->m_hMemDC, d->m_hBitmap);
    d->m_sizeImage = {w, h};
    // m_image receives a separate copy of the bitmap, not the bitmap selected into the DC.
    d->m_image.Attach(CopyImage(d->m_hBitmap, IMAGE_BITMAP, 0, 0, 0));
    d->m_bHasImage = TRUE;
    d->SetModifiedFlag(TRUE);
    // Without this the actions would keep the enabled states computed before the picture existed.
    frame()->UpdateCommandUI();
}

void TestMainFrame::startUpState()
{
    QVERIFY(frame()->isVisible());
    QCOMPARE(frame()->windowTitle(), QStringLiteral("Untitled - Ondrava"));
    QCOMPARE(frame()->Pane(ID_SEPARATOR)->text(), QStringLiteral("就绪"));
    QCOMPARE(frame()->Pane(ID_INDICATOR_IMAGESIZE)->text(), QStringLiteral("没有数据　　"));
    // Only that each lock pane exists is checked, not its text.
    for (const UINT lock : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL})
        QVERIFY(frame()->Pane(lock));
    // Each capture prompt names its own hotkey.
    QCOMPARE(frame()->CommandAction(ID_CAPTURE_REGION)->statusTip(),
             QStringLiteral("抓取区域 (Control + Shift + 0)"));
    QCOMPARE(frame()->CommandAction(ID_CAPTURE_WINDOW)->statusTip(),
             QStringLiteral("抓取顶层窗口 (Control + Shift + 9)"));
    QCOMPARE(frame()->CommandAction(ID_CAPTURE_DESKTOP)->statusTip(),
             QStringLiteral("抓取桌面 (Control + Shift + 8)"));
    QCOMPARE(frame()->CommandAction(ID_CAPTURE_DESKTOP)->toolTip(), QStringLiteral("抓取桌面"));
    // The pixel-info window exists, hidden.
    QVERIFY(AfxGetApp()->m_dlgInfo.window());
    QVERIFY(!AfxGetApp()->m_dlgInfo.window()->isVisible());
    QVERIFY(!AfxGetApp()->m_strAppDir.endsWith('/'));
    QVERIFY(!AfxGetApp()->m_strAppDir.isEmpty());
}

void TestMainFrame::menusInOrder()
{
    QStringList popups;
    QStringList fileItems;
    const QList<QAction *> bar = frame()->menuBar()->actions();
    for (QAction *popup : bar)
        popups << popup->text();
    // 标注, beyond the original menus, between 图像处理 and 帮助.
    QCOMPARE(popups, (QStringList{"文件(&A)", "编辑(&E)", "视图(&V)", "抓图(&S)", "图像处理(&I)",
                                  "标注(&M)", "帮助(&H)"}));
    // bar.first() is the 文件 popup. Separators are recorded as "-", so the comparison also fixes
    // where they sit.
    for (QAction *item : bar.first()->menu()->actions())
        fileItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(fileItems, (QStringList{"打开(&O)...\tCtrl+O", "保存(&S)\tCtrl+S", "另存为(&A)...",
                                     "-", "打印(&P)...\tCtrl+P", "打印预览(&V)", "打印设置(&R)...",
                                     "-", "最近的文件", "-", "退出(&X)"}));
    // 编辑 has 撤销 and 重做 at its top, then the original 复制.
    QStringList editItems;
    // Index 1 is 编辑.
    for (QAction *item : bar.at(1)->menu()->actions())
        editItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(editItems,
             (QStringList{"撤销(&U)\tCtrl+Z", "重做(&R)\tCtrl+Y", "-", "复制(&C)\tCtrl+C",
                          "粘贴(&P)\tCtrl+V"}));
    // 抓图 has the original three, then after a separator the last region and the pins, then
    // after another quick capture.
    QStringList captureItems;
    // Index 3 is 抓图.
    for (QAction *item : bar.at(3)->menu()->actions())
        captureItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(captureItems,
             (QStringList{"区域\t(Ctrl+Shif+0)", "顶层窗口\t(Ctrl+Shif+9)", "桌面\t(Ctrl+Shif+8)",
                          "-", "上次区域", "贴到屏幕", "抓取区域并贴图\t(Ctrl+Shift+7)", "-",
                          "快速抓图\t(Ctrl+Alt+A)"}));
    // With no recent files, the first recent-file entry is disabled.
    QVERIFY(!frame()->CommandAction(ID_FILE_MRU_FILE1)->isEnabled());
    // Copy carries two shortcuts, and Ctrl+C must come first.
    QCOMPARE(frame()->CommandAction(ID_EDIT_COPY)->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}));
    QCOMPARE(frame()->CommandAction(ID_FILE_NEW)->shortcut(), QKeySequence("Ctrl+N"));
}

void TestMainFrame::toolbarInOrder()
{
    QStringList tips;
    for (QAction *button : frame()->ToolBar()->actions()) {
        if (button->isSeparator()) {
            tips << QStringLiteral("|");
            continue;
        }
        // Every button must have an icon that renders at 32 x 32; the tooltip names the failing
        // button.
        QVERIFY2(!button->icon().pixmap(32, 32).isNull(), qPrintable(button->toolTip()));
        tips << button->toolTip();
    }
    QCOMPARE(tips, (QStringList{"打开", "保存", "打印", "|", "拷贝", "|", "抓取区域", "抓取桌面",
                                "抓取顶层窗口", "|", "调整大小", "向左旋转", "向右旋转", "水平翻转",
                                "垂直翻转", "|", "关于"}));
    QCOMPARE(frame()->ToolBar()->iconSize(), QSize(32, 32));
}

void TestMainFrame::enableRulesFollowThePicture()
{
    const UINT imageCommands[] = {
        ID_EDIT_COPY,          ID_IMAGE_RESIZE,          ID_IMAGE_ROTATE_LEFT,
        ID_IMAGE_ROTATE_RIGHT, ID_IMAGE_FLIP_HORIZONTAL, ID_IMAGE_FLIP_VERTICAL,
        ID_FILE_PRINT,         ID_FILE_PRINT_PREVIEW};
    const UINT alwaysOn[] = {ID_CAPTURE_REGION, ID_CAPTURE_WINDOW, ID_CAPTURE_DESKTOP, ID_APP_ABOUT,
                             ID_FILE_SAVE};
    for (const UINT id : imageCommands)
        QVERIFY2(!frame()->CommandAction(id)->isEnabled(), qPrintable(QString::number(id)));
    for (const UINT id : alwaysOn)
        QVERIFY(frame()->CommandAction(id)->isEnabled());
    installPicture(64, 48);
    // After a picture is installed, only these six are checked; print and preview are not checked
    // in this state.
    for (const UINT id : {ID_EDIT_COPY, ID_IMAGE_RESIZE, ID_IMAGE_ROTATE_LEFT,
                          ID_IMAGE_ROTATE_RIGHT, ID_IMAGE_FLIP_HORIZONTAL, ID_IMAGE_FLIP_VERTICAL})
        QVERIFY2(frame()->CommandAction(id)->isEnabled(), qPrintable(QString::number(id)));
    // Releasing the image and refreshing the command UI must disable all eight image commands
    // again.
    doc()->ReleaseImage(TRUE);
    frame()->UpdateCommandUI();
    for (const UINT id : imageCommands)
        QVERIFY(!frame()->CommandAction(id)->isEnabled());
}

void TestMainFrame::close_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("questions");
    QTest::newRow("unchanged: closes without a question")
        << false << int(QMessageBox::Ok) << true << 0;
    QTest::newRow("changed, Cancel: stays") << true << int(QMessageBox::Cancel) << false << 1;
    // Yes does not close here: the frame must stay open and still modified because nothing gets
    // saved.
    QTest::newRow("changed, Yes, nothing saved: stays")
        << true << int(QMessageBox::Yes) << false << 1;
    QTest::newRow("changed, No: closes") << true << int(QMessageBox::No) << true << 1;
}

void TestMainFrame::close()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(int, questions);
    installPicture(10, 10);
    doc()->SetModifiedFlag(modified);
    // QPointer turns null when the widget is deleted, which happens later than m_pMainWnd being
    // cleared.
    QPointer<CMainFrame> window = frame();
    // The listed button is the answer given to the first question that appears.
    ModalAnswerer answerer({QMessageBox::StandardButton(answer)});
    window->close();
    QCOMPARE(answerer.texts.size(), questions);
    if (questions) {
        QCOMPARE(answerer.texts.first(), QStringLiteral("是否将当前图像保存到磁盘？"));
        QCOMPARE(answerer.captions.first(), QStringLiteral("Marvu抓图助手"));
        // Qt's own buttons speak Chinese too.
        QStringList buttons = answerer.buttonTexts;
        // Sorted so the check does not depend on the order of the buttons in the box.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"取消", "否(&N)", "是(&Y)"}));
    }
    QCOMPARE(AfxGetApp()->m_pMainWnd == nullptr, closes);
    if (closes)
        QTRY_VERIFY(window.isNull()); // destroyed once control returns to the event loop
    else
        QVERIFY(window->isVisible() && doc()->IsModified());
}

void TestMainFrame::newCommandAsksFirst()
{
    installPicture(10, 10);
    // This title is the name the New command's question quotes, as in "Save changes to shot?".
    doc()->SetTitle(QStringLiteral("shot"));
    {
        // The block ends this answerer's life before the second one is created, so each trigger
        // meets only one answerer.
        ModalAnswerer answerer({QMessageBox::Cancel});
        frame()->CommandAction(ID_FILE_NEW)->trigger();
        QCOMPARE(answerer.texts, QStringList{"Save changes to shot?"});
        QCOMPARE(doc()->GetTitle(), QStringLiteral("shot"));
        QVERIFY(doc()->IsModified());
    }
    // Answering No discards the changes: the title resets and the modified flag clears, but the
    // picture stays.
    ModalAnswerer answerer({QMessageBox::No});
    frame()->CommandAction(ID_FILE_NEW)->trigger();
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(doc()->GetTitle(), QStringLiteral("Untitled"));
    QVERIFY(!doc()->IsModified());
    QVERIFY(doc()->m_bHasImage); // the picture stays on screen
    QCOMPARE(frame()->windowTitle(), QStringLiteral("Untitled - Ondrava"));
}

void TestMainFrame::aboutBox()
{
    // Given no answers, it still records the titles of the dialogs it closes.
    ModalAnswerer answerer;
    frame()->CommandAction(ID_APP_ABOUT)->trigger();
    QCOMPARE(answerer.dialogTitles, QStringList{"About Ondrava"});
}

void TestMainFrame::viewTogglesCarryChecks()
{
    QAction *toolbar = frame()->CommandAction(ID_VIEW_TOOLBAR);
    QAction *statusBar = frame()->CommandAction(ID_VIEW_STATUS_BAR);
    QVERIFY(toolbar->isChecked() && statusBar->isChecked());
    toolbar->trigger();
    QVERIFY(frame()->ToolBar()->isHidden());
    QVERIFY(!toolbar->isChecked());
    statusBar->trigger();
    QVERIFY(frame()->statusBar()->isHidden());
    QVERIFY(!statusBar->isChecked());
    toolbar->trigger();
    QVERIFY(!frame()->ToolBar()->isHidden());
    QVERIFY(toolbar->isChecked());
}

void TestMainFrame::barsHaveNoContextMenu()
{
    QStringList popups;
    // Every 20 ms the timer closes whatever popup is active and records its class, so a stray
    // context menu cannot block the test.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popups << popup->metaObject()->className();
            popup->close();
        }
    });
    closer.start(20);
    for (QWidget *bar : {static_cast<QWidget *>(frame()->ToolBar()),
                         static_cast<QWidget *>(frame()->menuBar())}) {
        // A point near the bar's right end, halfway down, passed with both local and global
        // coordinates.
        const QPoint at(bar->width() - 5, bar->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &event);
        // 60 ms covers about three timer ticks, enough for a popup to appear and be caught.
        QTest::qWait(60);
    }
    QCOMPARE(popups, QStringList());
}

void TestMainFrame::longNoticeReadInFull()
{
    // Ten repetitions make a message longer than the panes can show, so the tooltip is what shows
    // it whole.
    const QString notice = QString("桌面未授予部分全局热键：").repeated(10);
    frame()->ShowNotice(notice);
    QCOMPARE(frame()->statusBar()->currentMessage(), notice);
    QCOMPARE(frame()->statusBar()->toolTip(), notice);
    frame()->statusBar()->clearMessage();
    // Clearing the message must clear the tooltip as well.
    QCOMPARE(frame()->statusBar()->toolTip(), QString());
}

// Where the desktop was asked to open a URL.
class UrlCatcher : public QObject {
    Q_OBJECT

public slots:
    // The slot name must match the "open" passed to setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

// The next start tells where the pictures kept at the last end are, in full in the tooltip
// however the panes cut the message, and a click on it opens their folder.
void TestMainFrame::keptPicturesNoticeOpensTheirFolder()
{
    // The session from init ends first, so the next start reads the prepared state folder.
    AfxGetApp()->ExitInstance();
    QTemporaryDir dir;
    // The state folder is redirected into the temporary directory; the guard below restores the
    // environment however the test exits, including a failed check.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    const auto unset = qScopeGuard([] { qunsetenv("XDG_STATE_HOME"); });
    const QString folder = dir.filePath("state/ondrava");
    QVERIFY(QDir().mkpath(folder));
    QFile notice(folder + "/unsaved.txt");
    QVERIFY(notice.open(QIODevice::WriteOnly));
    // The notice lists the kept picture's full path, ended by a newline.
    notice.write(QFile::encodeName(folder + "/unsaved-20261212-101010.png") + '\n');
    notice.close();
    QVERIFY(startApplication());
    QStatusBar *bar = frame()->statusBar();
    const QString message = bar->currentMessage();
    QVERIFY2(message.contains(folder + "/unsaved-20261212-101010.png"), qPrintable(message));
    QCOMPARE(bar->toolTip(), message);
    UrlCatcher catcher;
    // File URLs opened through QDesktopServices reach catcher.open instead of the desktop.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    // Declared after catcher, so the handler is removed before catcher is destroyed.
    const auto unhandle = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
    // A click 20 pixels in from the bar's left edge, halfway down, opens the kept pictures'
    // folder.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, bar->height() / 2));
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // Another message: a click opens nothing.
    frame()->ShowNotice("another message");
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, bar->height() / 2));
    // A new notice replaces the kept-pictures message, so the second click adds nothing and the
    // count stays at 1.
    QCOMPARE(catcher.opened.size(), 1);
}

QTEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
