#include "CPravikApp.h"

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "RemoteControl.h"
#include "Resource.h"
#include "document/CPravikDoc.h"
#include "document/UnsavedPictures.h"
#include "ocr/TextRecognizer.h"
#include "pin/Pin.h"
#include "platform/desktop/ClipboardKeeper.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/DisplayLoss.h"
#include "platform/framework/AfxMessageBox.h"
#include "platform/framework/StopSignals.h"
#include "res/ResourceData.h"
#include "view/CPravikView.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <malloc.h>

namespace {
CPravikApp theApp;
} // namespace

CPravikApp *AfxGetApp()
{
    return &theApp;
}

CPravikApp::CPravikApp()
{
    // The directory of the running program, without a trailing separator.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    m_strAppDir = program.left(program.lastIndexOf('/'));
    m_hDrawDib = DrawDibOpen();
}

CPravikApp::~CPravikApp()
{
    if (m_hDrawDib) {
        DrawDibClose(m_hDrawDib);
        m_hDrawDib = nullptr;
    }
}

BOOL CPravikApp::InitInstance(int &argc, char **argv)
{
    // Pictures come and go in blocks of tens of megabytes: keep them in the heap for the next
    // picture rather than returning them to the system and faulting fresh pages in each time.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    if (!QCoreApplication::instance())
        m_qtApp = std::make_unique<QApplication>(argc, argv);
    // Qt's own buttons and dialogs speak the interface's language, whatever the locale.
    m_qtTranslator = std::make_unique<QTranslator>();
    if (m_qtTranslator->load(QStringLiteral("qtbase_zh_CN"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_qtTranslator.get());
    AfxSetAppTitle(ResourceData::string(AFX_IDS_APP_TITLE));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/res/icons/ondrava.png")));
    // Ties the windows to the launcher entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ondrava.Ondrava"));
    m_dlgInfo.Create();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Captures asked for on the command line come here while the program runs. A second plain
    // start goes on as a program of its own.
    ClaimRemoteControl();
    if (!ProcessShellCommand(arguments))
        return FALSE;
    WatchSignals();
    m_pMainWnd->show();
    // Pictures kept when the last run was ended by a signal: said once.
    if (const QStringList kept = UnsavedPictures::takeNotice(); !kept.isEmpty())
        m_pMainWnd->ShowNotice(QStringLiteral("上次退出时未保存的图像已保存在：") +
                                   kept.join(QStringLiteral("，")) +
                                   QStringLiteral("（单击打开文件夹）"),
                               QFileInfo(kept.first()).absolutePath());
    return TRUE;
}

void CPravikApp::WatchSignals()
{
    m_signals = std::make_unique<StopSignals>();
    QObject::connect(m_signals.get(), &StopSignals::received,
                     [this](int number) { OnSignal(number); });
    // The display going away ends the program as a signal does, from within Qt.
    DisplayLoss::watch([this] { KeepUnsavedPicture(); });
}

void CPravikApp::OnSignal(int signal)
{
    if (!m_pMainWnd || !m_pDoc)
        return;
    KeepUnsavedPicture();
    // Dialogs give up their answers (a prompt that remains has nothing left to ask).
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
    QuitWhenDialogsAreGone(128 + signal);
}

void CPravikApp::KeepUnsavedPicture()
{
    if (!m_pMainWnd || !m_pDoc)
        return;
    m_pMainWnd->Flow().cancel();
    if (m_pView)
        m_pView->FinishTyping(); // a text being typed is kept too
    if (const QImage bare = m_pDoc->Picture(); m_pDoc->IsModified() && !bare.isNull()) {
        // What the user sees is kept, its marks drawn in; without them only where there is no
        // memory left to draw them.
        const QImage seen = m_pDoc->Composed();
        const QString kept = UnsavedPictures::keep(seen.isNull() ? bare : seen);
        if (kept.isEmpty())
            std::fprintf(stderr, "ondrava: the unsaved picture could not be kept\n");
        else
            std::fprintf(stderr, "ondrava: the unsaved picture was kept in %s\n",
                         qPrintable(kept));
        m_pDoc->SetModifiedFlag(FALSE);
    }
}

void CPravikApp::QuitWhenDialogsAreGone(int code)
{
    // A dialog's own event loop ends only once we are back in it.
    QTimer::singleShot(0, [this, code] {
        if (QApplication::activeModalWidget()) {
            QuitWhenDialogsAreGone(code);
            return;
        }
        CloseAllDocuments();
        QCoreApplication::exit(code);
    });
}

BOOL CPravikApp::ClaimRemoteControl()
{
    if (m_remote)
        return TRUE;
    m_remote = std::make_unique<RemoteControl>();
    if (m_remote->registerService() == RemoteControl::Claim::Taken) {
        m_remote.reset();
        return FALSE;
    }
    return TRUE;
}

BOOL CPravikApp::ProcessShellCommand(const QStringList &arguments)
{
    m_doc = std::make_unique<CPravikDoc>();
    auto *frame = new CMainFrame;
    m_pMainWnd = frame;
    if (frame->OnCreate() == -1) {
        CloseAllDocuments();
        return FALSE;
    }
    frame->setCentralWidget(new CPravikView);
    m_pDoc->OnNewDocument();
    if (!arguments.isEmpty()) {
        if (!m_pDoc->OnOpenDocument(arguments.first())) {
            // Whoever started us from a shell or a script hears it too.
            std::fprintf(stderr, "ondrava: %s: %s\n", qPrintable(arguments.first()),
                         qPrintable(m_pDoc->OpenFailure()));
            CloseAllDocuments();
            return FALSE;
        }
        // Opened from the command line, the document is titled by the file's name alone.
        m_pDoc->SetTitle(QFileInfo(arguments.first()).fileName());
    }
    frame->UpdateCommandUI();
    return TRUE;
}

int CPravikApp::Run()
{
    const int code = QCoreApplication::exec();
    ExitInstance();
    return code;
}

int CPravikApp::ExitInstance()
{
    m_remote.reset();
    m_signals.reset();
    if (m_pMainWnd)
        CloseAllDocuments();
    // A reading under way ends at the engine's next word.
    m_recognizer.reset();
    m_dlgInfo.DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A copied picture stays pasteable after we are gone.
    ClipboardKeeper::handOver(ClipboardHelper());
    // Widgets are gone; the Qt application may go too.
    m_printer.reset();
    m_qtTranslator.reset();
    m_qtApp.reset();
    return 0;
}

TextRecognizer &CPravikApp::Recognizer()
{
    if (!m_recognizer)
        m_recognizer = std::make_unique<TextRecognizer>();
    return *m_recognizer;
}

void CPravikApp::CloseAllDocuments()
{
    // Pins go with the program.
    Pin::CloseAll();
    if (m_pMainWnd) {
        m_pMainWnd->DestroyWindow();
        m_pMainWnd = nullptr;
    }
    m_doc.reset();
    QCoreApplication::quit();
}

BOOL CPravikApp::HasCommand(UINT id) const
{
    return id == ID_APP_ABOUT || id == ID_FILE_NEW || id == ID_APP_EXIT ||
           id == ID_FILE_PRINT_SETUP;
}

BOOL CPravikApp::OnCmdMsg(UINT id)
{
    switch (id) {
    case ID_APP_ABOUT:
        OnAppAbout();
        return TRUE;
    case ID_FILE_NEW:
        OnFileNew();
        return TRUE;
    case ID_APP_EXIT:
        m_pMainWnd->close();
        return TRUE;
    case ID_FILE_PRINT_SETUP: {
        QPageSetupDialog setup(Printer(), m_pMainWnd);
        setup.exec();
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void CPravikApp::OnAppAbout()
{
    CAboutDlg about(m_pMainWnd);
    about.exec();
}

void CPravikApp::OnFileNew()
{
    if (m_pDoc->SaveModified())
        m_pDoc->OnNewDocument();
}

POINT CPravikApp::InfoWindowPosition(int x, int y, RECT current, RECT monitor, BOOL started)
{
    // Measured on the monitor under the pointer: its corners are the window's places.
    const int w = current.right - current.left, h = current.bottom - current.top;
    const int ml = monitor.left, mt = monitor.top, mr = monitor.right, mb = monitor.bottom;
    const int px = x - ml, py = y - mt;
    const bool onThisMonitor = current.left >= ml && current.top >= mt && current.right <= mr &&
                               current.bottom <= mb;
    if (!started || !onThisMonitor)
        return {px <= w + 40 ? mr - w : ml, py <= h + 40 ? mb - h : mt};
    // Once the start point is chosen the window stays put unless the pointer comes into the
    // zone of its corner; then it jumps to the opposite one.
    const bool left = current.left == ml, top = current.top == mt;
    const bool nearX = left ? px <= w + 40 : x >= mr - w - 40;
    const bool nearY = top ? py <= h + 40 : y >= mb - h - 40;
    if (!(nearX && nearY))
        return {current.left, current.top};
    return {left ? mr - w : ml, top ? mb - h : mt};
}

void CPravikApp::MoveInfoWindow(int x, int y, COLORREF colour, int state)
{
    const POINT corner = InfoWindowPosition(x, y, m_dlgInfo.m_rcInfo, MonitorRectFromPoint({x, y}),
                                            m_pView && m_pView->Selection().m_bStarted);
    m_dlgInfo.ShowPixelColour(colour);
    m_dlgInfo.SetMouseHint(state);
    m_dlgInfo.DrawMagnifier(x, y);
    if (!m_pView || Desktop::instance().can(Desktop::PlacesWindows)) {
        m_dlgInfo.ShowAt(corner.x, corner.y, m_pView ? m_pView->window() : nullptr);
        return;
    }
    // Where no window of ours can stand over the capture surface, the surface shows it; its size
    // there is known once it is drawn, and may place it elsewhere.
    m_dlgInfo.ShowOn(m_pView, corner.x, corner.y);
    const POINT placed = InfoWindowPosition(x, y, m_dlgInfo.m_rcInfo, MonitorRectFromPoint({x, y}),
                                            m_pView->Selection().m_bStarted);
    if (placed.x != corner.x || placed.y != corner.y)
        m_dlgInfo.ShowOn(m_pView, placed.x, placed.y);
}

void CPravikApp::HideInfoWindow()
{
    m_dlgInfo.Hide();
}

QPrinter *CPravikApp::Printer()
{
    // With no printer installed, Qt's dialogs still offer printing to a PDF file.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}
