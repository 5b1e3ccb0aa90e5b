#include "CaptureCommand.h"

#include "CMainFrame.h"
#include "CPravikApp.h"
#include "RemoteControl.h"
#include "document/CPravikDoc.h"
#include "platform/framework/ImageFile.h"
#include "platform/framework/PngWriter.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/x11/ClipboardKeeper.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using Capture = CommandLine::Capture;

const char kNotCaptured[] = "ondrava: the screen could not be captured";

int finish(const CaptureCommand::Result &result)
{
    if (!result.message.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(result.message));
    if (!result.png.isEmpty()) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(result.png) != result.png.size()) {
            std::fprintf(stderr, "ondrava: the picture could not be written to standard output\n");
            return 1;
        }
    }
    return result.status;
}

// A desktop or window capture for a file or the clipboard: no window, no sound, no document.
CaptureCommand::Result captureWithoutWindows(const CommandLine::Options &options)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(options.delay));
    CScreenCapture capture;
    SIZE size{};
    HBITMAP bitmap = options.capture == Capture::Desktop
                         ? capture.CaptureDesktop(size)
                         : capture.CaptureForegroundWindow(size, FALSE);
    if (!bitmap)
        return {1, QString::fromLatin1(kNotCaptured), {}};
    const QImage picture = bitmap->image();
    DeleteObject(bitmap);
    // The clipboard's picture outlives this short run, as a copied one outlives the program. A
    // Wayland compositor gives the clipboard only to a focused window: there the helper takes
    // it at once.
    const QString helper = AfxGetApp()->m_strAppDir + QStringLiteral("/ondrava-clipboard");
    const bool wayland = WaylandDesktop::instance() != nullptr;
    CaptureCommand::Result result =
        CaptureCommand::deliver(picture, options.output, options.clipboard && !wayland);
    if (!options.clipboard || result.status != 0)
        return result;
    if (!wayland) {
        // Where a clipboard manager runs, it takes the picture instead.
        ClipboardKeeper::handOver(helper);
    } else if (!ClipboardKeeper::serve(helper, picture)) {
        return {1, QStringLiteral("ondrava: the picture could not be put on the clipboard"), {}};
    }
    return result;
}

} // namespace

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
        const HRESULT saved = ImageFile::save(picture, output);
        if (saved != S_OK)
            return {1, ImageFile::failureMessage(saved), {}};
    }
    if (clipboard) {
        auto *data = new QMimeData;
        data->setImageData(picture);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    return result;
}

void CaptureCommand::captureHere(const CommandLine::Options &options,
                                 const std::function<void(const Result &)> &done)
{
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    if (!frame) {
        done({1, QStringLiteral("ondrava: the program is closing"), {}});
        return;
    }
    QTimer::singleShot(int(options.delay * 1000), frame, [options, done] {
        CMainFrame *frame = AfxGetApp()->m_pMainWnd;
        if (!frame) {
            done({1, QStringLiteral("ondrava: the program is closing"), {}});
            return;
        }
        // Heard once: the capture this request started, or the one already under way.
        auto heard = std::make_shared<QMetaObject::Connection>();
        *heard = QObject::connect(frame, &CMainFrame::CaptureEnded, frame,
                                  [options, done, heard](bool captured) {
                                      QObject::disconnect(*heard);
                                      if (!captured) {
                                          done({1,
                                                options.capture == Capture::Region
                                                    ? QStringLiteral("ondrava: cancelled")
                                                    : QString::fromLatin1(kNotCaptured),
                                                {}});
                                          return;
                                      }
                                      done(deliver(AfxGetApp()->m_pDoc->m_hBitmap->image(),
                                                   options.output, options.clipboard));
                                  });
        switch (options.capture) {
        case Capture::Desktop:
            frame->OnCaptureDesktop();
            break;
        case Capture::Window:
            frame->OnCaptureWindow();
            break;
        case Capture::Region:
        case Capture::None:
            frame->OnCaptureRegion();
            break;
        }
    });
}

int CaptureCommand::run(int &argc, char **argv, const CommandLine::Options &options)
{
    const bool windowless =
        options.capture != Capture::Region && (!options.output.isEmpty() || options.clipboard);
    const std::unique_ptr<QGuiApplication> qtApp =
        windowless ? std::make_unique<QGuiApplication>(argc, argv)
                   : std::make_unique<QApplication>(argc, argv);
    if (const std::optional<Result> handled = RemoteControl::request(options))
        return finish(*handled);
    if (windowless)
        return finish(captureWithoutWindows(options));

    // A new Ondrava, which captures as its hotkey would.
    CPravikApp *app = AfxGetApp();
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
