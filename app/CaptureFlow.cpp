/*
 * Runs one capture at a time for the main frame, moving through the states Idle, SteppingAside,
 * Selecting, Finishing and back to Idle. begin sends each mode down its own path. Window, desktop
 * and last-region captures grab at once and go through finish. Region modes put a desktop snapshot
 * into the document and then wait for RegionSelection's signals, while quick mode shows a
 * QuickOverlay and waits for its Finished. Each of these paths closes with end(), which resets the
 * state, updates the command UI and emits ended with the mode and outcome. The last region is read
 * from Settings on construction and rewritten after each region selection.
 */
#include "CaptureFlow.h"

#include "CMainFrame.h"
#include "CPravikApp.h"
#include "Resource.h"
#include "document/CPravikDoc.h"
#include "platform/desktop/ClipboardKeeper.h"
#include "platform/desktop/WinUser.h"
#include "platform/framework/AfxMessageBox.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/ImageFile.h"
#include "platform/gdi/Bitmap.h"
#include "platform/media/SoundPlayer.h"
#include "quick/QuickOverlay.h"
#include "settings/Settings.h"
#include "view/CPravikView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

CaptureFlow::CaptureFlow(CMainFrame *frame) : m_frame(frame)
{
    // Read once. When the kept region is unusable, m_lastRegionProblem holds the reason, which
    // callers show to the user.
    m_lastRegion = Settings::lastRegion(&m_lastRegionProblem);
}

QString CaptureFlow::refusal() const
{
    // An empty refusal means a capture may start. Otherwise the notice tells a selection that is
    // only waiting (no grab under way) apart from any other busy state.
    if (m_state == State::Idle)
        return {};
    return selecting() && !m_grabbing ? QStringLiteral("未开始新的抓图：正在选择区域")
                                      : QStringLiteral("未开始新的抓图：上一次抓图尚未结束");
}

bool CaptureFlow::begin(Mode mode)
{
    // Refused with a notice while any capture is under way. True is returned once the mode's path
    // has been entered, even if that path fails and ends at once.
    if (m_state != State::Idle) {
        m_frame->ShowNotice(refusal());
        return false;
    }
    m_mode = mode;
    // Set before dispatch so that any begin arriving during the capture is refused by the check
    // above; m_mode is kept so that end() can report it.
    m_state = State::SteppingAside;
    switch (mode) {
    case Mode::Region:
    case Mode::RegionPin:
        enterSelection();
        break;
    case Mode::Window:
        captureWindow();
        break;
    case Mode::Desktop:
        captureDesktop();
        break;
    case Mode::LastRegion:
    case Mode::LastRegionPin:
        captureLastRegion(mode == Mode::LastRegionPin);
        break;
    case Mode::Quick:
        captureQuick();
        break;
    }
    return true;
}

void CaptureFlow::beginFromHotkey(Mode mode)
{
    // While a modal dialog is open, only the first hotkey is held. A 100 ms poll retries it once
    // no dialog remains, and later hotkeys pressed meanwhile are dropped.
    if (QApplication::activeModalWidget()) {
        if (m_pendingHotkey)
            return;
        m_pendingHotkey = mode;
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (QApplication::activeModalWidget())
                return;
            poll->deleteLater();
            // The pending mode is cleared before the retry, so a retry that meets a new dialog can
            // queue itself again.
            beginFromHotkey(*std::exchange(m_pendingHotkey, std::nullopt));
            m_frame->UpdateCommandUI();
        });
        poll->start(100);
        return;
    }
    const int delay = m_frame->CurrentSettings().delay;
    // Only window and desktop captures wait the configured delay, in seconds; for example, a delay
    // of 3 begins after 3000 ms. Region, quick and last-region captures begin at once.
    if ((mode != Mode::Window && mode != Mode::Desktop) || delay <= 0) {
        begin(mode);
        return;
    }
    QTimer::singleShot(delay * 1000, this, [this, mode] {
        // A dialog opened during the delay drops this capture; it is not queued again.
        if (QApplication::activeModalWidget())
            return;
        begin(mode);
        m_frame->UpdateCommandUI();
    });
}

void CaptureFlow::stepAside()
{
    // Recorded so that comeBackQuietly can return the frame to exactly this state.
    m_visibleBefore = m_frame->isVisible();
    m_minimizedBefore = m_frame->isMinimized();
    // A frame already out of sight (hidden, or iconified) has nothing to wait for. Else the
    // window manager iconifies it; one that never does (or none at all) must not hang us.
    if (m_visibleBefore && !IsIconic(m_frame)) {
        m_frame->showMinimized();
        // The wait is capped at 1000 ms, so a window manager that never iconifies cannot stall the
        // capture.
        WaitUntilIconic(m_frame, 1000);
    }
    m_frame->hide();
    // Flushing and then sleeping 150 ms give the screen time to lose the frame's pixels before the
    // grab.
    FlushDisplay();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void CaptureFlow::comeBackQuietly()
{
    // Nothing is raised or activated here, unlike BringBack. The frame only returns to its state
    // before the capture.
    if (!m_visibleBefore)
        m_frame->hide();
    else if (m_minimizedBefore)
        m_frame->showMinimized();
    else
        m_frame->showNormal();
}

void CaptureFlow::select()
{
    // Only the state changes; RegionSelection or the overlay drives what follows.
    m_state = State::Selecting;
}

void CaptureFlow::captureQuick()
{
    // The frame steps out of the picture only where it is in it; quickly, not iconified first.
    m_visibleBefore = m_frame->isVisible();
    m_minimizedBefore = m_frame->isMinimized();
    // A minimized or hidden frame is not in the picture, so there is nothing to wait for.
    if (m_visibleBefore && !m_minimizedBefore) {
        m_frame->hide();
        FlushDisplay();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    SIZE size{};
    HBITMAP snapshot = AfxGetApp()->m_capture.CaptureDesktop(size);
    if (!snapshot) {
        const Outcome outcome = noCapture();
        comeBackQuietly();
        end(outcome);
        return;
    }
    // A deep copy, so the picture no longer needs the bitmap deleted next.
    const QImage picture = snapshot->image().copy();
    DeleteObject(snapshot);
    m_quick = new QuickOverlay(picture, VisibleWindowRects());
    // Ends with the frame, if not before.
    m_quick->setParent(m_frame);
    connect(m_quick, &QuickOverlay::Finished, this, &CaptureFlow::finishQuick);
    select();
    m_quick->Show();
}

QuickOverlay *CaptureFlow::quick() const
{
    return m_quick;
}

void CaptureFlow::finishQuick(unsigned how, const QImage &picture, QPoint at)
{
    // `how` is the command the user chose in the overlay. Zero or a null picture counts as a
    // cancel.
    m_state = State::Finishing;
    if (!how || picture.isNull()) {
        comeBackQuietly();
        end(Outcome::Cancelled);
        return;
    }
    playSound();
    const QString helper = AfxGetApp()->ClipboardHelper();
    switch (how) {
    case ID_FILE_SAVE:
        saveAutomatically(picture);
        break;
    case ID_FILE_SAVE_AS: {
        const QString path = FileDialog::getSaveFileName(
            m_frame, QString::fromUtf8(ImageFile::kSaveFilter), QStringLiteral("png"), QString());
        // An empty path means the dialog was cancelled: nothing is saved, yet the capture still
        // ends as Done.
        if (path.isEmpty())
            break;
        if (const HRESULT saved = ImageFile::save(picture, path); saved != S_OK)
            AfxMessageBox(ImageFile::failureMessage(saved, path));
        else
            m_frame->ShowNotice(QStringLiteral("已保存到 %1").arg(path));
        break;
    }
    case ID_CAPTURE_PIN:
        m_frame->PinPicture(picture, {at.x(), at.y()});
        break;
    case ID_IMAGE_OCR:
        m_frame->ReadText(picture, std::nullopt);
        break;
    // Any other command, ID_EDIT_COPY among them, copies the picture.
    default:
        ClipboardKeeper::copy(helper, picture);
        break;
    }
    // 抓图后 as for every capture, less what the user has just done.
    const Settings &settings = m_frame->CurrentSettings();
    // Each after-capture setting skips the action just taken. For example, with copy on and
    // ID_EDIT_COPY chosen, the picture is copied once, not twice.
    if (settings.copy && how != ID_EDIT_COPY)
        ClipboardKeeper::copy(helper, picture);
    if (settings.save && how != ID_FILE_SAVE && how != ID_FILE_SAVE_AS)
        saveAutomatically(picture);
    if (settings.pin && how != ID_CAPTURE_PIN)
        m_frame->PinPicture(picture, {at.x(), at.y()});
    // Without quickShow the document is left untouched and the frame returns as it was.
    if (!settings.quickShow) {
        comeBackQuietly();
        end(Outcome::Done);
        return;
    }
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    const QImage before = doc->Picture();
    const std::vector<Mark> marks = doc->m_marks;
    // An undo step and the modified flag are recorded only when the document really took the
    // picture.
    if (doc->SetPicture(picture, {})) {
        doc->RecordReplacement(before, marks);
        doc->SetModifiedFlag(TRUE);
    }
    AfxGetApp()->m_pView->GetEditor().Forget();
    AfxGetApp()->m_pView->Invalidate();
    BringBack(m_frame);
    end(Outcome::Done);
}

void CaptureFlow::enterSelection()
{
    CPravikApp *app = AfxGetApp();
    CPravikDoc *doc = app->m_pDoc;
    // Kept so that leaveSelection can restore the frame's size and place after it has covered the
    // desktop.
    m_normal = m_frame->geometry();
    stepAside();
    SIZE size = doc->m_sizeImage;
    // The whole desktop becomes the document's picture: it is the surface the region is cut from.
    // If the grab fails, the frame is shown and activated rather than returned quietly.
    HBITMAP snapshot = app->m_capture.CaptureDesktop(size);
    if (!snapshot) {
        // Nothing to select from: the frame comes back as it was.
        const Outcome outcome = noCapture();
        m_frame->showNormal();
        m_frame->activateWindow();
        end(outcome);
        return;
    }
    // Kept so that a cancel can give the document back its earlier flag.
    m_modifiedBefore = doc->IsModified();
    // Read once: the windows stay as the snapshot shows them.
    RegionSelection &selection = app->m_pView->Selection();
    selection.SetWindowsToSnap(VisibleWindowRects());
    // UniqueConnection keeps repeated selections from connecting the same slot twice.
    connect(&selection, &RegionSelection::RectangleSelected, this, &CaptureFlow::regionSelected,
            Qt::UniqueConnection);
    connect(&selection, &RegionSelection::WindowSelected, this, &CaptureFlow::regionSelected,
            Qt::UniqueConnection);
    connect(&selection, &RegionSelection::Cancelled, this, &CaptureFlow::selectionCancelled,
            Qt::UniqueConnection);
    connect(&selection, &RegionSelection::TextAsked, this, &CaptureFlow::textAsked,
            Qt::UniqueConnection);
    doc->ReleaseImage(FALSE);
    doc->InstallImage(snapshot, size);
    POINT pointer;
    // The pointer is drawn into the snapshot, offset 10 pixels up and to the left, only when the
    // document asks for it.
    if (doc->m_bDrawCursor && GetCursorPos(&pointer))
        DrawIcon(doc->m_hMemDC, pointer.x - 10, pointer.y - 10, GetCursorImage());
    m_frame->ShowBars(false);
    select();
    // Recomputes the view's layout now that the bars are hidden.
    app->m_pView->OnNcCalcSize();
    ShowOverDesktop(m_frame);
}

void CaptureFlow::leaveSelection()
{
    // Guarded because restorePicture also calls it, and a second call must do nothing.
    if (!selecting())
        return;
    ShowAsOrdinaryWindow(m_frame);
    m_frame->ShowBars(true);
    m_frame->setGeometry(m_normal);
    m_frame->showNormal();
    // Finishing, not Idle: the caller's end() makes it Idle.
    m_state = State::Finishing;
    AfxGetApp()->m_pView->OnNcCalcSize();
    AfxGetApp()->HideInfoWindow();
    m_frame->UpdateCommandUI();
}

void CaptureFlow::regionSelected(const QRect &area)
{
    if (!selecting())
        return;
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    SIZE size = doc->m_sizeImage;
    // Cut from the snapshot held in the memory DC, with right and bottom exclusive. An area at
    // (100, 50) of 200 by 80 is passed as 100, 50, 300, 130.
    HBITMAP picture = AfxGetApp()->m_capture.CaptureRect(doc->m_hMemDC, area.left(), area.top(),
                                                         area.left() + area.width(),
                                                         area.top() + area.height(), size);
    if (!picture) {
        // Nothing could be cut: back to the previous picture.
        restorePicture();
        end(Outcome::Failed);
        return;
    }
    // The surface covers the desktop from its top-left corner: its pixels are the screen's.
    const QPoint corner = area.topLeft();
    // The size the cut returned is stored, not the asked one.
    rememberRegion(QRect(corner, QSize(size.cx, size.cy)));
    if (m_mode == Mode::RegionPin) {
        // Pinned where it was selected; the document stays as it was.
        const QImage pinned = picture->image();
        DeleteObject(picture);
        restorePicture();
        comeBackQuietly();
        m_frame->PinPicture(pinned, {corner.x(), corner.y()});
        playSound();
        end(Outcome::Done);
        return;
    }
    installPicture(picture, size);
    leaveSelection();
    // leaveSelection has already shown the frame; when the show setting is off, afterCapture
    // returns the frame to its state before the capture.
    afterCapture(doc->Picture(), {corner.x(), corner.y()});
    doc->SetModifiedFlag(TRUE);
    end(Outcome::Done);
}

void CaptureFlow::selectionCancelled()
{
    if (!selecting())
        return;
    restorePicture();
    end(Outcome::Cancelled);
}

void CaptureFlow::textAsked(const QRect &area)
{
    if (!selecting())
        return;
    // Read before selectionCancelled replaces the snapshot with the earlier picture. The part is
    // clipped to the snapshot, so an area lying outside it reads nothing.
    const QImage snapshot = AfxGetApp()->m_pDoc->m_hBitmap->image();
    const QRect part = area & snapshot.rect();
    const QImage picture = snapshot.copy(part);
    // Ended as Esc ends it: the document is the one from before.
    selectionCancelled();
    if (!part.isEmpty())
        m_frame->ReadText(picture, std::nullopt);
}

void CaptureFlow::cancel()
{
    if (!selecting())
        return;
    RegionSelection &selection = AfxGetApp()->m_pView->Selection();
    // A selection begun is dropped first, then capture mode ends.
    selection.OnRButtonDown();
    if (selecting())
        selection.OnRButtonDown();
}

void CaptureFlow::restorePicture()
{
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    doc->ReleaseImage(FALSE);
    // m_image holds the picture from before the capture, and a copy of it goes back into the
    // document. An empty document gets nothing installed.
    if (!doc->m_image.IsNull())
        doc->InstallImage(CopyImage(doc->m_image, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG),
                          {doc->m_image.GetWidth(), doc->m_image.GetHeight()});
    doc->SetModifiedFlag(m_modifiedBefore);
    leaveSelection();
}

void CaptureFlow::installPicture(HBITMAP picture, SIZE size)
{
    // A capture made by mistake loses nothing: the picture it replaces is a step back.
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    // The picture and marks are taken before release so that RecordReplacement can undo to them.
    const QImage before = doc->Picture();
    const std::vector<Mark> marks = doc->m_marks;
    doc->ReleaseImage(TRUE);
    doc->InstallImage(picture, size);
    // The document keeps its own copy in m_image, and a later restorePicture installs from it.
    doc->m_image.Attach(CopyImage(picture, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG));
    doc->RecordReplacement(before, marks);
}

void CaptureFlow::captureWindow()
{
    stepAside();
    SIZE size = AfxGetApp()->m_pDoc->m_sizeImage;
    CScreenCapture &capture = AfxGetApp()->m_capture;
    HBITMAP bitmap = capture.CaptureForegroundWindow(size, FALSE);
    // The window's corner on the screen, where a pin of it is placed.
    const QPoint corner = capture.LastShot().area.topLeft();
    finish(bitmap, size, {corner.x(), corner.y()});
}

void CaptureFlow::captureDesktop()
{
    stepAside();
    SIZE size = AfxGetApp()->m_pDoc->m_sizeImage;
    HBITMAP bitmap = AfxGetApp()->m_capture.CaptureDesktop(size);
    finish(bitmap, size, {0, 0});
}

void CaptureFlow::captureLastRegion(bool pin)
{
    // Ends as Failed before stepping aside, so the frame never leaves the screen.
    if (!m_lastRegion) {
        end(Outcome::Failed);
        return;
    }
    stepAside();
    SIZE size = AfxGetApp()->m_pDoc->m_sizeImage;
    POINT corner{};
    HBITMAP bitmap = grabLastRegion(size, corner);
    if (!pin || !bitmap) {
        finish(bitmap, size, corner);
        return;
    }
    // The pin path leaves the document as it was.
    m_state = State::Finishing;
    m_frame->PinPicture(bitmap->image(), corner);
    DeleteObject(bitmap);
    playSound();
    comeBackQuietly();
    end(Outcome::Done);
}

HBITMAP CaptureFlow::grabLastRegion(SIZE &size, POINT &corner)
{
    if (!m_lastRegion)
        return nullptr;
    const QRect last = *m_lastRegion;
    // QRect's right and bottom are inclusive, hence the +1. QRect(10, 20, 100×50) has right 109,
    // which becomes an exclusive 110.
    RECT area = {last.left(), last.top(), last.right() + 1, last.bottom() + 1};
    HBITMAP bitmap = AfxGetApp()->m_capture.CaptureArea(area, size);
    corner = {area.left, area.top};
    return bitmap;
}

HBITMAP CaptureFlow::grabBeside(Mode mode)
{
    // The selection stays under way, but nothing else may start while the desktop is asked.
    m_grabbing = true;
    // Used while a selection covers the desktop: the frame is hidden (not minimized) for the grab,
    // then shown over the desktop again.
    m_frame->hide();
    FlushDisplay();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    SIZE size{};
    HBITMAP bitmap = nullptr;
    if (mode == Mode::Window) {
        bitmap = AfxGetApp()->m_capture.CaptureForegroundWindow(size, FALSE);
    } else if (mode == Mode::Desktop) {
        bitmap = AfxGetApp()->m_capture.CaptureDesktop(size);
    } else {
        POINT corner;
        bitmap = grabLastRegion(size, corner);
    }
    ShowOverDesktop(m_frame);
    // While true, callers that check grabbing() treat the flow as busy even though a selection is
    // still under way.
    m_grabbing = false;
    return bitmap;
}

void CaptureFlow::finish(HBITMAP bitmap, SIZE size, POINT at)
{
    m_state = State::Finishing;
    // Without a grab the previous picture, its flags and title stay as they were.
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    Outcome outcome = Outcome::Done;
    if (bitmap)
        installPicture(bitmap, size);
    else
        outcome = noCapture(); // no foreground window, or a desktop that gave no picture
    // afterCapture runs only when a picture was grabbed. The frame is brought back on a failure,
    // so its notice can be seen, and when the show setting asks for it.
    if (!bitmap || afterCapture(doc->Picture(), at))
        BringBack(m_frame);
    // Without a grab, the document's modified flag stays as it was.
    if (bitmap)
        doc->SetModifiedFlag(TRUE);
    m_frame->update();
    end(outcome);
}

void CaptureFlow::end(Outcome outcome)
{
    // Whatever asked for the capture (a hotkey, the menu, the bus, the command line) and however
    // it ended (the desktop's answer, keys, a click), the commands are enabled as the picture
    // now allows before anyone hears of it; and whoever hears may begin the next.
    m_state = State::Idle;
    m_frame->UpdateCommandUI();
    // m_mode is left unchanged, so listeners can match the end against the mode they asked for.
    emit ended(m_mode, outcome);
}

CaptureFlow::Outcome CaptureFlow::noCapture()
{
    const Desktop::Shot &shot = AfxGetApp()->m_capture.LastShot();
    // A desktop that asks its user first may have its question still on the screen.
    m_frame->ShowNotice(
        shot.outcome == Desktop::Shot::Unanswered
            ? QStringLiteral("未能截取屏幕：桌面没有回答，它也许正在询问是否允许截图")
            : QStringLiteral("未能截取屏幕"));
    // The reason goes to standard error as well as the notice, for command-line runs.
    std::fprintf(stderr, "ondrava: the screen could not be captured: %s\n",
                 qPrintable(shot.reason));
    switch (shot.outcome) {
    case Desktop::Shot::Cancelled:
        return Outcome::Cancelled;
    case Desktop::Shot::Unanswered:
        return Outcome::Unanswered;
    // Every outcome other than Cancelled and Unanswered ends as Failed.
    default:
        return Outcome::Failed;
    }
}

bool CaptureFlow::afterCapture(const QImage &picture, POINT at)
{
    const Settings &settings = m_frame->CurrentSettings();
    // Copy, save and pin each follow their own setting. True asks the caller to bring the frame
    // back; false means the frame has already returned to its state before the capture.
    playSound();
    if (settings.copy)
        ClipboardKeeper::copy(AfxGetApp()->ClipboardHelper(), picture);
    if (settings.save)
        saveAutomatically(picture);
    if (settings.pin)
        m_frame->PinPicture(picture, at);
    if (settings.show)
        return true;
    comeBackQuietly();
    return false;
}

void CaptureFlow::saveAutomatically(const QImage &picture)
{
    const Settings &settings = m_frame->CurrentSettings();
    // The folder is created first if missing. A failure's message is put on one line for the
    // notice.
    QDir().mkpath(settings.folder);
    const QDateTime now = QDateTime::currentDateTime();
    QString path;
    const HRESULT saved = ImageFile::saveNew(
        picture, [&settings, &now] { return settings.autoSavePath(now); }, path);
    m_frame->ShowNotice(saved == S_OK ? QStringLiteral("已保存到 %1").arg(path)
                                      : ImageFile::failureMessage(saved, path).replace('\n', ' '));
}

void CaptureFlow::rememberRegion(const QRect &region)
{
    // Kept in memory even when writing it to the settings file fails; the notice tells of that
    // failure.
    m_lastRegion = region;
    m_lastRegionProblem.clear();
    if (!Settings::setLastRegion(region))
        m_frame->ShowNotice(
            QStringLiteral("未能记住这次的区域：无法写入 %1").arg(Settings::path()));
}

void CaptureFlow::playSound()
{
    if (!m_frame->CurrentSettings().sound)
        return;
    const QString sound = QStringLiteral("endSnap.WAV");
    // The name is relative, so it is looked up from the current working directory. A missing file
    // plays nothing, without a notice.
    if (QFileInfo(sound).isFile())
        SoundPlayer::playAsync(sound);
}
