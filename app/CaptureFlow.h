#pragma once

#include "platform/gdi/WinGdi.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>

class CMainFrame;
class QuickOverlay;

// A capture from start to end, and the one place that knows whether one is under way: idle,
// stepping aside (the frame leaves the screen and the desktop is asked for its picture, which
// may wait for the desktop's answer in an event loop of its own), selecting (a region of the
// frozen screen, for as long as the user takes) and finishing (the picture goes where the
// settings say). Every way into a capture (hotkeys, menu, tray, bus, command line, pins, text
// recognition) asks begin(); while a capture is under way another is refused, with the reason in
// the status bar, instead of starting inside the first. Every capture ends in end(), which brings
// the commands up to date and then tells whoever listens (ended).
//
// How a new mode joins: its value in Mode, and a call of begin() where it is asked for. A mode
// carried out here gets its case in begin(); one with a surface of its own (an overlay, a
// recorder) gets an empty case there and, once begin() said yes, steps the frame aside where it
// must (stepAside), calls select() while it waits for its user, and ends with end(), or with
// finish() for a picture that becomes the document. Refusal, the status bar's reason and the
// answer to a caller on the bus come with that.
class CaptureFlow : public QObject {
    Q_OBJECT

public:
    enum class Mode { Region, RegionPin, Window, Desktop, LastRegion, LastRegionPin, Quick };
    enum class State { Idle, SteppingAside, Selecting, Finishing };
    // How a capture that began ended; one refused never began (begin() says so).
    enum class Outcome { Done, Cancelled, Unanswered, Failed };

    explicit CaptureFlow(CMainFrame *frame);

    // Starts a capture of `mode`: true once it has begun (its end comes as ended(), perhaps
    // before begin() returns); false, with the reason in the status bar, while another is under
    // way.
    bool begin(Mode mode);
    // A hotkey's capture: after a dialog of ours has gone (a capture now would cover it with a
    // surface that keeps it from any input), and for a window or the desktop after the delay
    // the settings ask.
    void beginFromHotkey(Mode mode);
    State state() const { return m_state; }
    Mode mode() const { return m_mode; }
    // Capture mode: a region is being selected on the frozen screen the frame shows.
    bool selecting() const
    {
        return m_state == State::Selecting && (m_mode == Mode::Region || m_mode == Mode::RegionPin);
    }
    // The overlay of quick capture under way; null for none.
    QuickOverlay *quick() const;
    // The desktop is being asked for a picture beside the selection (grabBeside).
    bool grabbing() const { return m_grabbing; }
    // Why a capture is refused now; empty when none is under way.
    QString refusal() const;

    // Ends a region selection as Esc does. Nothing outside one.
    void cancel();
    // Takes the frame off the screen before a grab; and back as it was after a capture that is
    // not to be shown.
    void stepAside();
    void comeBackQuietly();
    // A mode with a surface of its own waits for its user.
    void select();
    // Installs `bitmap` (a grab whose top-left pixel was at `at`; null for none, with the
    // desktop's last answer saying why) as the document's picture, does what the settings ask
    // after a capture and ends.
    void finish(HBITMAP bitmap, SIZE size, POINT at);
    // Where every capture ends: the commands enabled as the document now allows, then whoever
    // asked hears how it ended.
    void end(Outcome outcome);

    // A window or desktop grab (or the last region) while a region is being selected, for a
    // request that wants only the picture: the capture surface steps aside and comes back, and
    // the selection and the document stay as they were. Null when nothing could be grabbed.
    HBITMAP grabBeside(Mode mode);
    // The last region selected (screen pixels), kept for 上次区域 in the settings file.
    std::optional<QRect> lastRegion() const { return m_lastRegion; }
    // Why the settings file's last region could not be used; empty when none was ever kept.
    QString lastRegionProblem() const { return m_lastRegionProblem; }
    // Plays "endSnap.WAV" from the current directory, if it is there and the settings want it,
    // without waiting.
    void playSound();

signals:
    // A capture of `mode` has ended: with a new picture in the document or a new pin (Done), or
    // with none. Sent by end() alone.
    void ended(CaptureFlow::Mode mode, CaptureFlow::Outcome outcome);

private:
    // What region selection reports: a rectangle of the frozen screen (screen pixels) chosen,
    // the selection cancelled, or the text of a part of it asked for.
    void regionSelected(const QRect &area);
    void selectionCancelled();
    void textAsked(const QRect &area);
    void enterSelection();
    void captureWindow();
    void captureDesktop();
    void captureLastRegion(bool pin);
    // Quick capture: the frozen screen in place, on an overlay of its own, where a region is
    // selected, marked up and copied (or saved, pinned, read) without the frame.
    void captureQuick();
    // Quick capture has ended as the user chose (`how`, see QuickOverlay::Finished).
    void finishQuick(unsigned how, const QImage &picture, QPoint at);
    // Saves `picture` under the settings' folder and template, and says where in the status bar.
    void saveAutomatically(const QImage &picture);
    // What the screen shows in the last region (the part of it on the screen: `corner` is that
    // part's top-left); null when none is known or none could be grabbed.
    HBITMAP grabLastRegion(SIZE &size, POINT &corner);
    // Capture mode ends without a picture for the document: the one from before it comes back,
    // modified as it was.
    void restorePicture();
    // The frame's capture surface back to an ordinary window, the selection over.
    void leaveSelection();
    // Makes `picture` the document's, the picture it replaces a step back.
    void installPicture(HBITMAP picture, SIZE size);
    // How a capture that brought no picture ended, by the desktop's last answer; said in the
    // status bar, and why on standard error.
    Outcome noCapture();
    // What the settings ask after a capture of `picture` (its top-left pixel at `at`): copy it,
    // save it under the template, pin it; false when the frame is not to come to the front.
    bool afterCapture(const QImage &picture, POINT at);
    void rememberRegion(const QRect &region);

    CMainFrame *m_frame;
    State m_state = State::Idle;
    Mode m_mode = Mode::Region;
    // The desktop is being asked for a picture (it may answer from an event loop of its own).
    bool m_grabbing = false;
    // A hotkey pressed while a modal dialog of ours is open, begun once the dialog has gone.
    std::optional<Mode> m_pendingHotkey;
    // The frame's state when the capture took it off the screen, and its place before capture
    // mode.
    bool m_visibleBefore = true;
    bool m_minimizedBefore = false;
    QRect m_normal;
    // The picture's modified flag when capture mode began, given back if it is cancelled.
    BOOL m_modifiedBefore = FALSE;
    std::optional<QRect> m_lastRegion;
    QString m_lastRegionProblem;
    QPointer<QuickOverlay> m_quick;
};
