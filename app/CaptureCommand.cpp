#include "CaptureCommand.h"

#include "CMainFrame.h"
#include "CPravikApp.h"
#include "RemoteControl.h"
#include "Resource.h"
#include "document/CPravikDoc.h"
#include "ocr/TextRecognizer.h"
#include "platform/desktop/ClipboardKeeper.h"
#include "platform/desktop/Desktop.h"
#include "platform/framework/ImageFile.h"
#include "platform/framework/PngWriter.h"
#include "platform/framework/StopSignals.h"
#include "platform/gdi/Bitmap.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using Capture = CommandLine::Capture;

const char kNotCaptured[] = "ondrava: the screen could not be captured";
const char kNotCopied[] = "ondrava: the picture could not be put on the clipboard: ";
const char kGone[] = "ondrava: whoever asked for the capture has gone";
// What the user is told when there is no last region to capture: none kept yet, or the one kept
// unusable, and why.
QString noLastRegion(const QString &unusable)
{
    return unusable.isEmpty()
               ? QStringLiteral("ondrava: no region has been selected yet: select one with "
                                "--region or Ctrl+Shift+0 first")
               : QStringLiteral("ondrava: the last region kept is unusable: %1; select one with "
                                "--region or Ctrl+Shift+0")
                     .arg(unusable);
}

// `what` names the bytes for standard output: the picture, or its text.
int finish(const CaptureCommand::Result &result, const char *what = "picture")
{
    if (!result.message.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(result.message));
    for (qsizetype sent = 0; sent < result.png.size();) {
        const ssize_t n = write(STDOUT_FILENO, result.png.constData() + sent,
                                size_t(result.png.size() - sent));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "ondrava: the %s could not be written to standard output: %s\n",
                         what, std::strerror(errno));
            return 1;
        }
        sent += n;
    }
    return result.status;
}

// What the user is told of a capture that brought no picture.
QString notCaptured(const Desktop::Shot &shot)
{
    if (shot.outcome == Desktop::Shot::Cancelled)
        return QStringLiteral("ondrava: cancelled");
    return shot.reason.isEmpty()
               ? QString::fromLatin1(kNotCaptured)
               : QString::fromLatin1(kNotCaptured) + QStringLiteral(": ") + shot.reason;
}

// A desktop or window capture for a file or the clipboard: no window, no sound, no document.
CaptureCommand::Result captureWithoutWindows(const CommandLine::Options &options)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(options.delay));
    Desktop::instance().expectOneGrab();
    CScreenCapture capture;
    SIZE size{};
    HBITMAP bitmap = nullptr;
    if (options.capture == Capture::LastRegion) {
        QString unusable;
        const std::optional<QRect> last = Settings::lastRegion(&unusable);
        if (!last)
            return {1, noLastRegion(unusable), {}};
        RECT area = {last->left(), last->top(), last->right() + 1, last->bottom() + 1};
        bitmap = capture.CaptureArea(area, size);
    } else {
        bitmap = options.capture == Capture::Desktop ? capture.CaptureDesktop(size)
                                                     : capture.CaptureForegroundWindow(size, FALSE);
    }
    if (!bitmap)
        return {1, notCaptured(capture.LastShot()), {}};
    const QImage picture = bitmap->image();
    DeleteObject(bitmap);
    CaptureCommand::Result result = CaptureCommand::deliver(picture, options.output, false);
    if (!options.clipboard || result.status != 0)
        return result;
    // The clipboard's picture outlives this short run, as a copied one outlives the program: the
    // helper holds it from the start (a clipboard manager takes it from there).
    QString why;
    if (!ClipboardKeeper::serve(AfxGetApp()->ClipboardHelper(), picture, &why))
        return {1, QString::fromLatin1(kNotCopied) + why, {}};
    return result;
}

} // namespace

CaptureCommand::Result CaptureCommand::readText(const QImage &picture)
{
    TextRecognizer recognizer;
    const TextRecognizer::Result read = recognizer.recognize(picture);
    if (!read.failure.isEmpty())
        return {1, QStringLiteral("ondrava: ") + read.failure, {}};
    Result result;
    if (!read.missing.isEmpty())
        result.message = QStringLiteral("ondrava: read without %1; install %2 to read it")
                             .arg(read.missing.contains(QStringLiteral("tesseract-ocr-chi-sim"))
                                      ? QStringLiteral("Chinese")
                                      : QStringLiteral("English"),
                                  read.missing.join(QStringLiteral(" and ")));
    result.png = read.text.toUtf8();
    if (!result.png.isEmpty())
        result.png += '\n';
    return result;
}

QImage CaptureCommand::readPicture(const QString &path, QString &why)
{
    QByteArray bytes;
    if (const std::optional<ImageFile::Refusal> refused = ImageFile::read(path, bytes)) {
        why = QStringLiteral("ondrava: %1: %2").arg(path, refused->cause);
        return {};
    }
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QImage picture;
    QSize size;
    const CPravikDoc::ReadResult read = CPravikDoc::Decode(file, picture, &size);
    if (read == CPravikDoc::ReadResult::Read)
        return picture;
    why = QStringLiteral("ondrava: %1: %2").arg(path, CPravikDoc::ReadFailure(read, size));
    return {};
}

int CaptureCommand::readFile(int &argc, char **argv)
{
    // As for a capture: a reader of standard output that goes away is an error to report.
    std::signal(SIGPIPE, SIG_IGN);
    const QCoreApplication qtApp(argc, argv);
    QString why;
    const QImage picture = readPicture(QString::fromLocal8Bit(argv[1]), why);
    if (picture.isNull())
        return finish({1, why, {}});
    return finish(readText(picture), "text");
}

CaptureCommand::Result CaptureCommand::pinHere(const QString &path)
{
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    if (!frame)
        return {1, QStringLiteral("ondrava: the program is closing"), {}};
    QString why;
    const QImage picture = readPicture(path, why);
    if (picture.isNull())
        return {1, why, {}};
    // In the middle of the monitor under the pointer; its top-left corner on it.
    POINT pointer{};
    GetCursorPos(&pointer);
    const RECT monitor = MonitorRectFromPoint(pointer);
    const LONG left = (monitor.left + monitor.right - picture.width()) / 2;
    const LONG top = (monitor.top + monitor.bottom - picture.height()) / 2;
    frame->PinPicture(picture, {std::max(left, monitor.left), std::max(top, monitor.top)});
    return {};
}

int CaptureCommand::pinFile(int &argc, char **argv)
{
    const QApplication qtApp(argc, argv);
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    CPravikApp *app = AfxGetApp();
    if (!app->ClaimRemoteControl()) {
        if (const std::optional<Result> handled = RemoteControl::pin(path))
            return finish(*handled);
    }
    // The new Ondrava that holds the pin opens no document.
    argv[1] = nullptr;
    argc = 1;
    if (!app->InitInstance(argc, argv)) {
        app->ExitInstance();
        return 1;
    }
    if (const Result pinned = pinHere(path); pinned.status != 0) {
        app->ExitInstance();
        return finish(pinned);
    }
    return app->Run();
}

CaptureCommand::Result CaptureCommand::deliver(const QImage &picture, const QString &output,
                                               bool clipboard)
{
    Result result;
    if (output == QLatin1String("-")) {
        QBuffer buffer(&result.png);
        buffer.open(QIODevice::WriteOnly);
        if (!PngWriter::write(picture, &buffer))
            return {1, QStringLiteral("ondrava: the picture could not be encoded"), {}};
    } else if (!output.isEmpty()) {
        // A folder (the name ends in "/"): named there as automatic saving names captures.
        QString path = output;
        HRESULT saved;
        if (output.endsWith(QLatin1Char('/'))) {
            Settings settings = Settings::load();
            settings.folder = output;
            const QDateTime now = QDateTime::currentDateTime();
            saved = ImageFile::saveNew(
                picture, [&settings, &now] { return settings.autoSavePath(now); }, path);
        } else {
            saved = ImageFile::save(picture, path);
        }
        if (saved != S_OK)
            return {1, ImageFile::failureMessage(saved, path), {}};
    }
    QString why;
    if (clipboard && !ClipboardKeeper::copy(AfxGetApp()->ClipboardHelper(), picture,
                                            ClipboardKeeper::Asker::Command, &why))
        return {1, QString::fromLatin1(kNotCopied) + why, {}};
    return result;
}

void CaptureCommand::captureHere(const CommandLine::Options &options,
                                 const std::function<void(const Result &)> &done,
                                 const std::function<bool()> &wanted)
{
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    if (!frame) {
        done({1, QStringLiteral("ondrava: the program is closing"), {}});
        return;
    }
    QTimer::singleShot(int(options.delay * 1000), frame, [options, done, wanted] {
        CMainFrame *frame = AfxGetApp()->m_pMainWnd;
        if (!frame) {
            done({1, QStringLiteral("ondrava: the program is closing"), {}});
            return;
        }
        // Whoever asked has gone (a command that gave up waiting): nothing is captured for it.
        if (wanted && !wanted()) {
            done({1, QString::fromLatin1(kGone), {}});
            return;
        }
        if (QApplication::activeModalWidget()) {
            done({1,
                  QStringLiteral("ondrava: the running Ondrava shows a dialog; close it, then "
                                 "capture again"),
                  {}});
            return;
        }
        using Mode = CaptureFlow::Mode;
        CaptureFlow &flow = frame->Flow();
        const bool region = options.capture == Capture::Region;
        const Mode mode = options.capture == Capture::Quick     ? Mode::Quick
                          : options.capture == Capture::Desktop ? Mode::Desktop
                          : options.capture == Capture::Window  ? Mode::Window
                          : options.capture == Capture::LastRegion
                              ? (options.pin ? Mode::LastRegionPin : Mode::LastRegion)
                          : options.pin ? Mode::RegionPin
                                        : Mode::Region;
        // The desktop is being asked for a picture, or one is being finished, or quick capture
        // holds the screen and the keyboard: this request does not start inside that capture.
        if (flow.state() != CaptureFlow::State::Idle && (!flow.selecting() || flow.grabbing())) {
            done({1,
                  QStringLiteral("ondrava: the running Ondrava is busy with another capture; "
                                 "capture again when it is done"),
                  {}});
            return;
        }
        // A region request joins a selection of its kind already under way.
        if (flow.selecting() && !(region && flow.mode() == mode)) {
            // A region is being selected. The selection, its request and the picture it returns
            // to on Esc stay as they are: a request for a file or the clipboard is answered on
            // its own, one for the document or a pin waits until the selection has ended.
            if (!region && (!options.output.isEmpty() || options.clipboard)) {
                if (mode == Mode::LastRegion && !flow.lastRegion()) {
                    done({1, noLastRegion(flow.lastRegionProblem()), {}});
                    return;
                }
                HBITMAP bitmap = flow.grabBeside(mode);
                if (!bitmap) {
                    done({1, notCaptured(AfxGetApp()->m_capture.LastShot()), {}});
                    return;
                }
                const QImage picture = bitmap->image();
                DeleteObject(bitmap);
                done(deliver(picture, options.output, options.clipboard));
                return;
            }
            auto waiting = std::make_shared<QMetaObject::Connection>();
            *waiting = QObject::connect(
                &flow, &CaptureFlow::ended, frame,
                [options, done, wanted, waiting](Mode ended, CaptureFlow::Outcome) {
                    if (ended != Mode::Region && ended != Mode::RegionPin)
                        return;
                    QObject::disconnect(*waiting);
                    CommandLine::Options now = options;
                    now.delay = 0;
                    captureHere(now, done, wanted);
                });
            return;
        }
        if ((mode == Mode::LastRegion || mode == Mode::LastRegionPin) && !flow.lastRegion()) {
            done({1, noLastRegion(flow.lastRegionProblem()), {}});
            return;
        }
        // Heard once: the end of the capture of this kind that this request started, or of the
        // region selection already under way.
        auto heard = std::make_shared<QMetaObject::Connection>();
        *heard = QObject::connect(
            &flow, &CaptureFlow::ended, frame,
            [options, done, wanted, heard, mode](Mode ended, CaptureFlow::Outcome outcome) {
                if (ended != mode)
                    return;
                QObject::disconnect(*heard);
                if (outcome != CaptureFlow::Outcome::Done) {
                    done({1,
                          outcome == CaptureFlow::Outcome::Cancelled
                              ? QStringLiteral("ondrava: cancelled")
                              : notCaptured(AfxGetApp()->m_capture.LastShot()),
                          {}});
                    return;
                }
                // The pin is on the screen, or quick capture has done in place what its user
                // chose: nothing more to deliver.
                if (options.pin || options.capture == Capture::Quick) {
                    done({});
                    return;
                }
                // Nothing is written for a command that is no longer there to hear of it.
                if (wanted && !wanted()) {
                    done({1, QString::fromLatin1(kGone), {}});
                    return;
                }
                done(deliver(AfxGetApp()->m_pDoc->m_hBitmap->image(), options.output,
                             options.clipboard));
            });
        // A region selection already under way is joined rather than begun again. The last
        // region has no command of its own for a pin.
        if (flow.selecting())
            return;
        if (mode == Mode::LastRegion || mode == Mode::LastRegionPin)
            flow.begin(mode);
        else
            frame->OnCommand(mode == Mode::Quick       ? ID_CAPTURE_QUICK
                             : mode == Mode::Desktop   ? ID_CAPTURE_DESKTOP
                             : mode == Mode::Window    ? ID_CAPTURE_WINDOW
                             : mode == Mode::RegionPin ? ID_CAPTURE_REGION_PIN
                                                       : ID_CAPTURE_REGION);
    });
}

int CaptureCommand::run(int &argc, char **argv, const CommandLine::Options &asked)
{
    // A reader of standard output that goes away is an error to report, not a death.
    std::signal(SIGPIPE, SIG_IGN);
    // Text is read from the capture's PNG, taken as "--output -" would take it.
    CommandLine::Options options = asked;
    if (options.ocr)
        options.output = QStringLiteral("-");
    const auto finish = [&options](const Result &result) {
        if (!options.ocr || result.status != 0)
            return ::finish(result);
        return ::finish(readText(QImage::fromData(result.png, "PNG")), "text");
    };
    const bool windowless =
        options.capture != Capture::Region && (!options.output.isEmpty() || options.clipboard);
    // Where the desktop reads the screen itself (X11; a Wayland compositor's screen copy) a
    // windowless capture needs none of Qt's display: the grab has a connection of its own, and
    // Qt's platform start (fonts, input methods, screens) would take longer than the capture.
    const bool bare = windowless && Desktop::readsWithoutQtDisplay();
    const std::unique_ptr<QCoreApplication> qtApp =
        bare         ? std::make_unique<QCoreApplication>(argc, argv)
        : windowless ? std::make_unique<QGuiApplication>(argc, argv)
                     : std::make_unique<QApplication>(argc, argv);
    // Where the user picks the window in the desktop's own dialog, the command waits for that.
    if (options.capture == Capture::Window && Desktop::instance().can(Desktop::PicksWindows))
        std::fprintf(stderr, "ondrava: waiting for the window to be chosen in the desktop's dialog "
                             "(Esc there cancels)\n");
    if (const std::optional<Result> handled = RemoteControl::request(options))
        return finish(*handled);
    if (bare)
        return finish(captureWithoutWindows(options));
    if (windowless) {
        // A signal ends the wait for the desktop's answer (its dialog closed), not the program
        // where it stands.
        const StopSignals stop;
        QObject::connect(&stop, &StopSignals::received, [] { QCoreApplication::exit(1); });
        return finish(captureWithoutWindows(options));
    }

    // A new Ondrava, which captures as its hotkey would; unless another has started meanwhile.
    CPravikApp *app = AfxGetApp();
    if (!app->ClaimRemoteControl()) {
        if (const std::optional<Result> handled = RemoteControl::request(options))
            return finish(*handled);
    }
    if (!app->InitInstance(argc, argv)) {
        app->ExitInstance();
        return 1;
    }
    const bool keepsRunning = options.output.isEmpty() && !options.clipboard;
    int status = 0;
    captureHere(options, [&](const Result &result) {
        status = finish(result);
        if (!keepsRunning)
            QCoreApplication::exit(status);
    });
    if (keepsRunning)
        return app->Run();
    // Done with the picture delivered: gone without the question about unsaved changes.
    QCoreApplication::exec();
    app->ExitInstance();
    return status;
}

int CaptureCommand::open(int &argc, char **argv)
{
    const QApplication qtApp(argc, argv);
    CPravikApp *app = AfxGetApp();
    if (!app->ClaimRemoteControl()) {
        if (const std::optional<Result> handled =
                RemoteControl::open(QString::fromLocal8Bit(argv[1])))
            return finish(*handled);
    }
    if (!app->InitInstance(argc, argv)) {
        app->ExitInstance();
        return 1;
    }
    return app->Run();
}
