/*
 * Builds the main window and routes every command through it. OnCreate builds the actions first,
 * then the menus, toolbars, status bar panes, loaded settings, hotkeys and optional tray icon, all
 * from that action map. A command from a menu, the tray or a hotkey passes through OnCommand.
 * OnCommand re-checks IsCommandEnabled, settles any typing or drag in the view, and offers the
 * command to the view, then the frame's own switch, then the mark handler or the application.
 * UpdateCommandUI applies the same enable rule to every action and sets check marks and the
 * caption. Status-bar notices may carry a folder, which a click on the bar opens through the event
 * filter; any later message clears that folder.
 */
#include "CMainFrame.h"

#include "CPravikApp.h"
#include "ClipboardPaste.h"
#include "FrameBuilder.h"
#include "MarkCommands.h"
#include "Resource.h"
#include "document/CDlgResizeImg.h"
#include "document/CPravikDoc.h"
#include "ocr/TextWindow.h"
#include "pin/Pin.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/HotkeyEvent.h"
#include "platform/desktop/LockKeyState.h"
#include "platform/framework/AfxMessageBox.h"
#include "res/ResourceData.h"
#include "settings/AutostartEntry.h"
#include "settings/SettingsDialog.h"
#include "view/CPravikView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

// The image commands: enabled exactly while the document holds a picture.
bool needsImage(UINT id)
{
    // The two print ids are listed only for the enable rule. HasFrameCommand leaves them out, so
    // they count as handled only when some other route's HasCommand claims them.
    switch (id) {
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_EDIT_COPY:
    case ID_IMAGE_RESIZE:
    case ID_IMAGE_ROTATE_LEFT:
    case ID_IMAGE_ROTATE_RIGHT:
    case ID_IMAGE_FLIP_VERTICAL:
    case ID_IMAGE_FLIP_HORIZONTAL:
    case ID_IMAGE_OCR:
    case ID_CAPTURE_PIN:
        return true;
    default:
        return false;
    }
}

} // namespace

// Hotkey problems reach the user through the status bar. m_hotkeys is built before m_flow because
// it is declared first.
CMainFrame::CMainFrame()
    : m_hotkeys(this, [this](const QString &text) { ShowNotice(text); }), m_flow(this)
{
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate()
{
    // The action map comes first: the menus, both toolbars and the tray icon all look their
    // actions up in it.
    m_actions = FrameBuilder::actions(*this);
    FrameBuilder::menus(*this, m_actions);
    m_wndToolBar = FrameBuilder::toolBar(*this, m_actions);
    m_wndMarkBar = FrameBuilder::markToolBar(*this, m_actions);
    // The only failure path here; the frame then reports -1 and the application closes.
    if (!BuildStatusBar())
        return -1;
    setWindowIcon(QIcon(QStringLiteral(":/res/icons/ondrava.png")));
    resize(800, 600);
    QString problem;
    // On a load problem `problem` is filled and the returned settings are used anyway. The notice
    // at the end says so, once the status bar can show it.
    m_settings = Settings::load(&problem);
    if (CPravikDoc *doc = AfxGetApp()->m_pDoc)
        doc->m_bDrawCursor = m_settings.cursor;
    m_hotkeys.registerKeys(m_settings);
    if (m_settings.tray)
        m_trayIcon = FrameBuilder::trayIcon(*this, m_settings);
    if (!problem.isEmpty())
        ShowNotice(problem + QStringLiteral("：使用默认设置"));
    return 0;
}

void CMainFrame::ShowFromTray()
{
    // A minimized window is restored first. show() covers a frame hidden into the tray by the
    // close box.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CMainFrame::OnMarkCommand(UINT id)
{
    CPravikApp *app = AfxGetApp();
    CPravikView *view = app->m_pView;
    Editor &editor = view->GetEditor();
    // Tool commands only switch the view's tool; the style below is left alone.
    if (toolCommand(id)) {
        view->SetTool(id);
        return;
    }
    // The style is edited as a copy and compared at the end. A command that leaves it unchanged,
    // such as a cancelled colour dialog, never reaches SetStyle.
    Mark style = editor.Style();
    switch (id) {
    case ID_MARK_DELETE:
        editor.DeleteSelected(*app->m_pDoc);
        break;
    case ID_MARK_COVER:
        editor.SetCovers(!editor.Covers());
        break;
    case ID_MARK_FILL:
        style.filled = !style.filled;
        break;
    case ID_MARK_COLOUR: {
        const QColor chosen = QColorDialog::getColor(style.colour, this);
        if (chosen.isValid())
            style.colour = chosen;
        break;
    }
    default:
        // Each table pairs a command id with its value, and the id is looked up in all four. A
        // match sets the redaction block, line width, font size or colour.
        for (const auto &[block, pixels] : kBlocks)
            if (block == id)
                editor.SetRedactionBlock(pixels);
        for (const auto &[width, pixels] : kWidths)
            if (width == id)
                style.width = pixels;
        for (const auto &[size, pixels] : kFontSizes)
            if (size == id)
                style.fontSize = pixels;
        for (const auto &[colour, rgb] : kColours)
            if (colour == id)
                style.colour = QColor::fromRgb(rgb);
        break;
    }
    // Compared field by field, so only a real change reaches the editor and the document.
    if (style.colour != editor.Style().colour || style.width != editor.Style().width ||
        style.filled != editor.Style().filled || style.fontSize != editor.Style().fontSize)
        editor.SetStyle(*app->m_pDoc, style);
    view->Invalidate();
}

BOOL CMainFrame::BuildStatusBar()
{
    QStatusBar *bar = statusBar();
    // The message pane shows the idle text; command prompts cover it while they last.
    auto *message = new QLabel(ResourceData::string(AFX_IDS_IDLEMESSAGE));
    // Stretch factor 1: the message pane takes whatever width the permanent panes leave.
    bar->addWidget(message, 1);
    // Hidden for as long as a message covers it: the status bar's own hiding is undone when
    // the frame is shown again after a capture, and the two texts would overlap.
    // A message longer than the pane is read in full in the status bar's tooltip.
    connect(bar, &QStatusBar::messageChanged, message, [this, bar, message](const QString &text) {
        message->setVisible(text.isEmpty());
        bar->setToolTip(text);
        // Any message change drops the notice's folder and the hand cursor. ShowNotice therefore
        // sets them only after showMessage.
        m_noticeFolder.clear();
        bar->unsetCursor();
    });
    // Lets eventFilter see clicks on the status bar.
    bar->installEventFilter(this);
    // The message pane is filed under ID_SEPARATOR, beside the indicator ids.
    m_panes[ID_SEPARATOR] = message;
    for (const UINT id :
         {ID_INDICATOR_IMAGESIZE, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}) {
        const QString text = ResourceData::string(id);
        // Only the image-size pane starts with its text; the lock-key panes start empty and
        // UpdateLockPanes fills them.
        auto *pane = new QLabel(id == ID_INDICATOR_IMAGESIZE ? text : QString());
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // Each pane is as wide as its string-table text, whatever it shows later.
        pane->setFixedWidth(pane->fontMetrics().horizontalAdvance(text) + 2 * pane->frameWidth() +
                            8);
        bar->addPermanentWidget(pane);
        m_panes[id] = pane;
    }
    m_paste = new ClipboardPaste(this);
    // This may be null where the desktop gives no lock-key state; the three panes then stay empty.
    m_lockKeys = Desktop::instance().lockKeys(this);
    if (m_lockKeys)
        connect(m_lockKeys, &LockKeyState::changed, this, &CMainFrame::UpdateLockPanes);
    UpdateLockPanes();
    return TRUE;
}

void CMainFrame::UpdateLockPanes()
{
    // With no m_lockKeys every key reads as off. A pane shows its string-table text only while its
    // key is on.
    const bool on[] = {m_lockKeys && m_lockKeys->caps(), m_lockKeys && m_lockKeys->num(),
                       m_lockKeys && m_lockKeys->scroll()};
    const UINT ids[] = {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    for (int i = 0; i < 3; ++i)
        m_panes[ids[i]]->setText(on[i] ? ResourceData::string(ids[i]) : QString());
}

QLabel *CMainFrame::Pane(UINT id) const
{
    // find rather than operator[], so an unknown id gives null without adding an entry.
    const auto found = m_panes.find(id);
    return found == m_panes.end() ? nullptr : found->second;
}

QAction *CMainFrame::CommandAction(UINT id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

BOOL CMainFrame::DestroyWindow()
{
    // The hotkeys are released at once. The window is hidden now and deleted only when control
    // returns to the event loop.
    m_hotkeys.unregisterKeys();
    hide();
    deleteLater();
    return TRUE;
}

bool CMainFrame::event(QEvent *event)
{
    if (event->type() == HotkeyEvent::eventType()) {
        // A hotkey the desktop refused is only reported; no capture starts.
        if (static_cast<HotkeyEvent *>(event)->refused()) {
            m_hotkeys.sayRefused();
            return true;
        }
        LRESULT result = 0;
        // The hotkey id travels as wParam, in the same shape as a WM_HOTKEY message. The command
        // states are then refreshed, because a started capture changes what is enabled.
        OnWndMsg(WM_HOTKEY, WPARAM(static_cast<HotkeyEvent *>(event)->id()), 0, &result);
        UpdateCommandUI();
        return true;
    }
    return QMainWindow::event(event);
}

BOOL CMainFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM, LRESULT *)
{
    // Every other message is accepted and ignored.
    if (message != WM_HOTKEY)
        return TRUE;
    // In the settings' order.
    using Mode = CaptureFlow::Mode;
    const Mode modes[] = {Mode::Region, Mode::Window, Mode::Desktop, Mode::RegionPin, Mode::Quick};
    // which() gives the key's index in settings order, or a negative value for an id not bound
    // here. For example, 3 starts Mode::RegionPin.
    if (const int which = m_hotkeys.which(int(wParam)); which >= 0)
        m_flow.beginFromHotkey(modes[which]);
    return TRUE;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // The close box and Exit both go through OnClose, which decides; unless the close box only
    // puts the program in the tray.
    event->ignore();
    // The close box goes to the tray only if all of these hold: this is not Exit, the setting is
    // on, the tray icon is shown, and no region is being selected.
    if (!m_bQuitting && m_settings.closeToTray && m_trayIcon && m_trayIcon->isVisible() &&
        !m_flow.selecting()) {
        hide();
        return;
    }
    OnClose();
}

void CMainFrame::OnClose()
{
    // A close request in capture mode (the window manager, the session ending) first cancels
    // the capture as Esc does.
    m_flow.cancel();
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    // IDYES saves. If the document is still modified afterwards, the save did not happen and the
    // close stops. IDNO clears the flag so the close goes through without asking again.
    if (doc->IsModified()) {
        switch (AfxMessageBox(QStringLiteral("是否将当前图像保存到磁盘？"), MB_YESNOCANCEL)) {
        case IDCANCEL:
            return;
        case IDYES:
            doc->OnFileSave();
            if (doc->IsModified())
                return;
            break;
        case IDNO:
            doc->SetModifiedFlag(FALSE);
            break;
        }
    }
    // This deletes the frame later through DestroyWindow and asks the application to quit.
    AfxGetApp()->CloseAllDocuments();
}

void CMainFrame::ShowBars(bool shown)
{
    // Toolbar and status-bar visibility is restored to shown, whatever the View toggles had set.
    menuBar()->setVisible(shown);
    m_wndToolBar->setVisible(shown);
    m_wndMarkBar->setVisible(shown);
    statusBar()->setVisible(shown);
}

void CMainFrame::ShowNotice(const QString &text, const QString &folder)
{
    // showMessage emits messageChanged, which clears the folder and cursor. They must be set after
    // this call, or they would be wiped at once.
    statusBar()->showMessage(text);
    m_noticeFolder = folder;
    if (!folder.isEmpty())
        statusBar()->setCursor(Qt::PointingHandCursor);
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release counts only while a notice with a folder is up, and the event is
    // consumed.
    if (watched == statusBar() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        !m_noticeFolder.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_noticeFolder));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::SetSizePaneText(QString text)
{
    // The view sets it while painting, so the pane repaints with the rest of the window rather
    // than inside the view's paint.
    m_panes[ID_INDICATOR_IMAGESIZE]->setText(text);
}

void CMainFrame::OnCapturePin()
{
    CPravikView *view = AfxGetApp()->m_pView;
    // PictureOrigin is divided by the device pixel ratio, so it is in device pixels. At ratio 2,
    // (200,100) becomes logical (100,50) before it is mapped to global coordinates.
    const QPoint corner =
        view->viewport()
            ->mapToGlobal(QPointF(view->PictureOrigin()) / view->viewport()->devicePixelRatioF())
            .toPoint();
    // A 1×1 rectangle carries the logical corner through LogicalToPhysicalRect. Its top-left is
    // the screen pixel the pin starts at.
    const RECT at = LogicalToPhysicalRect(QRect(corner, QSize(1, 1)));
    PinPicture(AfxGetApp()->m_pDoc->Composed(), {at.left, at.top});
}

void CMainFrame::PinPicture(const QImage &picture, POINT at)
{
    // A null picture pins nothing. The Pin is not kept here; Pin::CloseAll closes pins when the
    // program ends.
    if (!picture.isNull())
        new Pin(picture, at, AfxGetApp()->ClipboardHelper());
}

void CMainFrame::OnViewOptions()
{
    // Where the desktop grants the keys, the dialog says which it granted.
    const auto granted = [this] {
        QStringList keys;
        // Evaluated when the dialog calls it, so it reports the keys bound at that moment.
        for (const ATOM atom : m_hotkeys.ids())
            keys << HotKeyGranted(this, int(atom));
        return keys;
    };
    std::function<void()> chooseOnDesktop;
    // chooseOnDesktop stays empty where the desktop cannot choose the keys.
    if (Desktop::instance().can(Desktop::ChoosesHotkeys))
        chooseOnDesktop = [this] { Desktop::instance().chooseHotkeys(this); };
    // The entry is the session's, which may have changed it meanwhile.
    m_settings.autostart = AutostartEntry::isOurs();
    // The dialog checks each key text with HotkeyBinder::problem against the current settings.
    SettingsDialog dialog(
        m_settings, [this](const QString &keys) { return m_hotkeys.problem(keys, m_settings); },
        granted, chooseOnDesktop, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Settings chosen = dialog.Chosen();
    // Nothing is written until something has changed.
    if (chosen == m_settings)
        return;
    QString why;
    // A failed write is reported, but the choice is still applied for this run.
    if (!chosen.write(&why))
        AfxMessageBox(QStringLiteral("未能保存选项：%1").arg(why));
    ApplySettings(chosen);
}

void CMainFrame::ApplySettings(const Settings &settings)
{
    // m_settings holds the new values from here on. `before` keeps the old ones for the
    // comparisons below.
    const Settings before = std::exchange(m_settings, settings);
    if (CPravikDoc *doc = AfxGetApp()->m_pDoc)
        doc->m_bDrawCursor = settings.cursor;
    const bool keysChanged = m_hotkeys.rebind(before, settings);
    // The tray's menu names the keys: made anew when they change.
    if (m_trayIcon && (!settings.tray || keysChanged)) {
        // The context menu is deleted explicitly: QSystemTrayIcon does not take ownership of it.
        delete m_trayIcon->contextMenu();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
    if (settings.tray && !m_trayIcon)
        m_trayIcon = FrameBuilder::trayIcon(*this, m_settings);
    QString why;
    // The session's entry is touched only when the choice changed. A failure is shown as a notice.
    if (settings.autostart != before.autostart && !AutostartEntry::set(settings.autostart, &why))
        ShowNotice(why);
}

bool CMainFrame::IsWaitingForUser() const
{
    // Either a region selection in progress or any modal widget counts.
    return m_flow.state() == CaptureFlow::State::Selecting || QApplication::activeModalWidget();
}

void CMainFrame::OnImageResize()
{
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    // Width and height are taken before the dialog, for the no-change check after it.
    const int w0 = doc->m_image.GetWidth(), h0 = doc->m_image.GetHeight();
    CDlgResizeImg dialog(w0, h0, this);
    if (dialog.DoModal() != IDOK)
        return;
    // Confirming the starting numbers changes nothing at all.
    if (dialog.m_nWidth == w0 && dialog.m_nHeight == h0)
        return;
    doc->ResizeImage(dialog.m_nWidth, dialog.m_nHeight);
    AfxGetApp()->m_pView->Invalidate();
}

void CMainFrame::OnImageReadText()
{
    // The selected marks' extent (a rectangle drawn round the text), else the whole picture.
    CPravikApp *app = AfxGetApp();
    const QImage picture = app->m_pDoc->Picture();
    QRectF extent;
    // Indices beyond the document's marks are skipped; the rest are united into one extent.
    for (const size_t i : app->m_pView->GetEditor().Selected())
        if (i < app->m_pDoc->m_marks.size())
            extent |= app->m_pDoc->m_marks[i].bounds();
    // toAlignedRect rounds outwards: (10.5, 20.2, 30×40) becomes (10, 20, 31×41). The result is
    // then clipped to the picture.
    QRect area = extent.toAlignedRect() & picture.rect();
    if (area.isEmpty())
        area = picture.rect();
    // The area's top-left is the origin the text window uses to place word outlines on the
    // document.
    ReadText(picture.copy(area), area.topLeft());
}

void CMainFrame::ReadText(const QImage &picture, std::optional<QPoint> origin)
{
    CPravikApp *app = AfxGetApp();
    CPravikView *view = app->m_pView;
    // Only the newest window outlines its words and takes the clicks on them; an older one keeps
    // its text, and its closing takes no outline away.
    for (TextWindow *older : findChildren<TextWindow *>()) {
        // Both directions are cut, so an older window neither sends word boxes to the view nor
        // receives word clicks.
        disconnect(older, nullptr, view, nullptr);
        disconnect(view, nullptr, older, nullptr);
    }
    auto *window = new TextWindow(this, app->Recognizer(), picture, origin);
    // The words belong to the picture as it is now, not to what it may have become when they
    // arrive.
    connect(window, &TextWindow::WordsFound, view,
            [view, generation = app->m_pDoc->Generation()](const QVector<QRect> &boxes) {
                view->ShowWords(boxes, generation);
            });
    connect(view, &CPravikView::WordClicked, window, &TextWindow::SelectWord);
    window->show();
}

BOOL CMainFrame::HasFrameCommand(UINT id) const
{
    // Every mark command counts as the frame's.
    if (markCommand(id))
        return TRUE;
    switch (id) {
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
    case ID_EDIT_PASTE:
    case ID_IMAGE_OCR:
    case ID_CAPTURE_REGION:
    case ID_CAPTURE_WINDOW:
    case ID_CAPTURE_DESKTOP:
    case ID_CAPTURE_LAST_REGION:
    case ID_CAPTURE_PIN:
    case ID_CAPTURE_REGION_PIN:
    case ID_CAPTURE_QUICK:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
    case ID_VIEW_OPTIONS:
        return TRUE;
    default:
        // Among the image commands, every one except the two print ids counts as the frame's.
        return needsImage(id) && id != ID_FILE_PRINT && id != ID_FILE_PRINT_PREVIEW;
    }
}

BOOL CMainFrame::IsCommandEnabled(UINT id) const
{
    const CPravikApp *app = AfxGetApp();
    // The route check mirrors OnCommand's dispatch. An id that nothing along it claims is disabled
    // whatever its state.
    const bool documentCommand = id == ID_FILE_OPEN || id == ID_FILE_SAVE || id == ID_FILE_SAVE_AS;
    const bool handled = (app->m_pView && app->m_pView->HasCommand(id)) || documentCommand ||
                         HasFrameCommand(id) || app->HasCommand(id);
    if (!handled)
        return FALSE;
    if (markCommand(id)) {
        // No mark command is enabled while a region is being selected.
        if (m_flow.selecting())
            return FALSE;
        if (id == ID_MARK_DELETE)
            return app->m_pView && !app->m_pView->GetEditor().Selected().empty();
        // For example, the selection tool is enabled even without a picture; the other tools need
        // one. Colours, widths and the other options are always enabled here.
        return !toolCommand(id) || id == ID_MARK_SELECT ||
               (app->m_pDoc && app->m_pDoc->m_bHasImage);
    }
    if (id == ID_EDIT_PASTE)
        return !m_flow.selecting() && m_paste && m_paste->canPaste();
    // Repeat-region needs a region from an earlier capture.
    if (id == ID_CAPTURE_LAST_REGION)
        return m_flow.lastRegion().has_value();
    if (id == ID_EDIT_UNDO || id == ID_EDIT_REDO) {
        // Not while a region is selected: the picture then is the frozen screen.
        const History *history = app->m_pDoc ? &app->m_pDoc->m_history : nullptr;
        return !m_flow.selecting() && history &&
               (id == ID_EDIT_UNDO ? history->canUndo() : history->canRedo());
    }
    // Anything else is enabled unless it needs a picture and the document has none.
    return !needsImage(id) || (app->m_pDoc && app->m_pDoc->m_bHasImage);
}

void CMainFrame::OnCommand(UINT id)
{
    // Checked again here, so the tray, hotkeys and shortcuts cannot run a command whose action is
    // greyed out.
    if (!IsCommandEnabled(id))
        return;
    // The tray's menu still answers while a dialog of ours is open; a capture would hide the
    // dialog under a surface that cannot take input.
    const bool capture = id == ID_CAPTURE_REGION || id == ID_CAPTURE_WINDOW ||
                         id == ID_CAPTURE_DESKTOP || id == ID_CAPTURE_LAST_REGION ||
                         id == ID_CAPTURE_REGION_PIN || id == ID_CAPTURE_QUICK;
    // Capture commands do nothing while a modal widget is open.
    if (capture && QApplication::activeModalWidget())
        return;
    CPravikApp *app = AfxGetApp();
    // What is being typed is a mark, and a drag under way goes back to where it began, before a
    // command acts: what it finds is what the history holds.
    app->m_pView->FinishTyping();
    if (app->m_pDoc)
        app->m_pView->GetEditor().Abandon(*app->m_pDoc);
    if (id == ID_APP_EXIT)
        m_bQuitting = true;
    // The view gets first refusal; a command it handles ends here with the UI refreshed.
    if (app->m_pView->OnCmdMsg(id)) {
        UpdateCommandUI();
        return;
    }
    switch (id) {
    case ID_FILE_OPEN:
        app->m_pDoc->OnFileOpen();
        app->m_pView->Invalidate();
        break;
    case ID_FILE_SAVE:
        app->m_pDoc->OnFileSave();
        break;
    case ID_FILE_SAVE_AS:
        app->m_pDoc->OnFileSaveAs();
        break;
    case ID_CAPTURE_REGION:
        m_flow.begin(CaptureFlow::Mode::Region);
        break;
    case ID_CAPTURE_WINDOW:
        m_flow.begin(CaptureFlow::Mode::Window);
        break;
    case ID_CAPTURE_DESKTOP:
        m_flow.begin(CaptureFlow::Mode::Desktop);
        break;
    case ID_CAPTURE_LAST_REGION:
        m_flow.begin(CaptureFlow::Mode::LastRegion);
        break;
    case ID_CAPTURE_PIN:
        OnCapturePin();
        break;
    case ID_CAPTURE_REGION_PIN:
        m_flow.begin(CaptureFlow::Mode::RegionPin);
        break;
    case ID_CAPTURE_QUICK:
        m_flow.begin(CaptureFlow::Mode::Quick);
        break;
    case ID_VIEW_TOOLBAR:
        m_wndToolBar->setVisible(!m_wndToolBar->isVisible());
        break;
    case ID_VIEW_OPTIONS:
        OnViewOptions();
        break;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(!statusBar()->isVisible());
        break;
    case ID_EDIT_COPY:
        app->m_pDoc->CopyToClipboard();
        break;
    case ID_EDIT_PASTE:
        m_paste->ask();
        break;
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
        // The editor forgets its state before the history replaces the marks.
        app->m_pView->GetEditor().Forget();
        // A failed undo or redo leaves the picture as it was and explains why in the status bar.
        if (!(id == ID_EDIT_UNDO ? app->m_pDoc->Undo() : app->m_pDoc->Redo()))
            statusBar()->showMessage(id == ID_EDIT_UNDO
                                         ? QStringLiteral("未能撤销：内存不足，图像保持原样")
                                         : QStringLiteral("未能重做：内存不足，图像保持原样"));
        app->m_pView->Invalidate();
        break;
    case ID_IMAGE_RESIZE:
        OnImageResize();
        break;
    case ID_IMAGE_OCR:
        OnImageReadText();
        break;
    case ID_IMAGE_ROTATE_LEFT:
    case ID_IMAGE_ROTATE_RIGHT:
    case ID_IMAGE_FLIP_VERTICAL:
    case ID_IMAGE_FLIP_HORIZONTAL: {
        using Transform = BOOL (CPravikDoc::*)();
        // A member-function pointer picks the transform. Its BOOL result is not checked.
        const Transform transform = id == ID_IMAGE_ROTATE_LEFT     ? &CPravikDoc::RotateLeft
                                    : id == ID_IMAGE_ROTATE_RIGHT  ? &CPravikDoc::RotateRight
                                    : id == ID_IMAGE_FLIP_VERTICAL ? &CPravikDoc::FlipVertical
                                                                   : &CPravikDoc::FlipHorizontal;
        (app->m_pDoc->*transform)();
        app->m_pView->Invalidate();
        break;
    }
    default:
        if (markCommand(id))
            OnMarkCommand(id);
        else
            app->OnCmdMsg(id);
        break;
    }
    // After Exit, CloseAllDocuments has cleared m_pMainWnd. A frame already on its way out is then
    // not refreshed.
    if (app->m_pMainWnd == this)
        UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI()
{
    for (const auto &[id, action] : m_actions)
        action->setEnabled(IsCommandEnabled(id));
    m_actions[ID_VIEW_TOOLBAR]->setChecked(!m_wndToolBar->isHidden());
    if (const CPravikView *view = AfxGetApp()->m_pView) {
        const Editor &editor = view->GetEditor();
        // This relies on the tool ids running contiguously from ID_MARK_SELECT to ID_MARK_CROP,
        // each with an action in m_actions.
        for (UINT tool = ID_MARK_SELECT; tool <= ID_MARK_CROP; ++tool)
            m_actions[tool]->setChecked(editor.Tool() == tool);
        m_actions[ID_MARK_COVER]->setChecked(editor.Covers());
        m_actions[ID_MARK_FILL]->setChecked(editor.Style().filled);
        for (const auto &[block, pixels] : kBlocks)
            m_actions[block]->setChecked(editor.RedactionBlock() == pixels);
        for (const auto &[width, pixels] : kWidths)
            m_actions[width]->setChecked(editor.Style().width == pixels);
        for (const auto &[size, pixels] : kFontSizes)
            m_actions[size]->setChecked(editor.Style().fontSize == pixels);
        for (const auto &[colour, rgb] : kColours)
            m_actions[colour]->setChecked(editor.Style().colour.rgb() == rgb);
    }
    m_actions[ID_VIEW_STATUS_BAR]->setChecked(!statusBar()->isHidden());
    // The document's title, then the window title (the document string's first field).
    const QString windowTitle = ResourceData::string(IDR_MAINFRAME).section('\n', 0, 0);
    // With no document the caption stays as it was.
    if (const CPravikDoc *doc = AfxGetApp()->m_pDoc)
        setWindowTitle(doc->GetTitle() + QStringLiteral(" - ") + windowTitle);
}
