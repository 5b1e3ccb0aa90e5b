#pragma once

#include "capture/CScreenCapture.h"
#include "capture/CSnapInfoDlg.h"
#include "platform/gdi/WinGdi.h"

#include <QString>
#include <memory>

class CMainFrame;
class CPravikDoc;
class CPravikView;
class QApplication;
class StopSignals;
class QPrinter;
class QTranslator;
class RemoteControl;
class TextRecognizer;

// The application object: the state every part reaches (program directory, the single view and
// document, the pixel-info window, the stretch-a-DIB handle), start-up and shutdown, and the
// application's own commands.
class CPravikApp {
public:
    CPravikApp();
    CPravikApp(const CPravikApp &) = delete;
    CPravikApp &operator=(const CPravikApp &) = delete;
    ~CPravikApp();

    // Brings the system up: the Qt application (unless one exists), the hidden pixel-info
    // window, the document with its frame and view (opening the file named on the command
    // line), then shows the frame. FALSE ends the program.
    BOOL InitInstance(int &argc, char **argv);
    // Offers the remote control on the session bus (once); FALSE when another program holds it:
    // an Ondrava that runs, or is starting.
    BOOL ClaimRemoteControl();
    // Runs the message loop until the frame closes, then ExitInstance; returns the exit code.
    int Run();
    // Closes whatever is still open, the pixel-info window last.
    int ExitInstance();

    // Commands handled by the application; FALSE when `id` is not one of them.
    BOOL OnCmdMsg(UINT id);
    BOOL HasCommand(UINT id) const;
    void OnAppAbout();
    void OnFileNew();
    // The framework's close of the document: destroys the frame, deletes the document and ends
    // the message loop.
    void CloseAllDocuments();

    // Updates the pixel-info window for a pointer move during region selection and places it
    // out of the pointer's way.
    void MoveInfoWindow(int x, int y, COLORREF colour, int state);
    void HideInfoWindow();
    // The helper program that keeps a copied picture on the clipboard, beside this one.
    QString ClipboardHelper() const { return m_strAppDir + QStringLiteral("/ondrava-clipboard"); }
    // Reads text in pictures; its languages are loaded on first use.
    TextRecognizer &Recognizer();
    // The printer that Print Setup chose and every print uses.
    QPrinter *Printer();
    // Where that window goes: its top-left corner for a pointer at (x, y) on `monitor`.
    static POINT InfoWindowPosition(int x, int y, RECT current, RECT monitor, BOOL started);

    QString m_strAppDir;
    CPravikView *m_pView = nullptr;
    CPravikDoc *m_pDoc = nullptr;
    CScreenCapture m_capture;
    CSnapInfoDlg m_dlgInfo;
    HDRAWDIB m_hDrawDib = nullptr;
    CMainFrame *m_pMainWnd = nullptr;

private:
    BOOL ProcessShellCommand(const QStringList &arguments);
    // SIGTERM, SIGINT and SIGHUP end the program as closing does, from the event loop; an
    // unsaved picture, which cannot be asked about then, is kept in a file. The display going
    // away keeps it too, and ends the program with status 1.
    void WatchSignals();
    void OnSignal(int signal);
    // The unsaved picture (the one before a capture under way) kept for the next start.
    void KeepUnsavedPicture();
    // Ends the program with `code` once no dialog of ours runs its own event loop any more.
    void QuitWhenDialogsAreGone(int code);

    std::unique_ptr<QApplication> m_qtApp;
    std::unique_ptr<QTranslator> m_qtTranslator;
    std::unique_ptr<RemoteControl> m_remote;
    std::unique_ptr<TextRecognizer> m_recognizer;
    std::unique_ptr<StopSignals> m_signals;
    std::unique_ptr<CPravikDoc> m_doc;
    std::unique_ptr<QPrinter> m_printer;
};

CPravikApp *AfxGetApp();
