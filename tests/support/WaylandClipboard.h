#pragma once

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RunAnswering.h"

#include <QFileInfo>

// The clipboard of a Wayland session as other programs see it.
namespace WaylandClipboard {

// What another program pastes as `type`, through the compositor's data control (wl-paste).
inline QImage paste(const char *type)
{
    const Run pasted = runAnswering("wl-paste", {"--no-newline", "--type", type});
    return pasted.status == 0 ? pixelsOf(QImage::fromData(pasted.out)) : QImage();
}

// Captures the desktop into the running program and copies it, as the user does (the clipboard
// helper beside the program under test); the picture copied, or null.
inline QImage copyTheDesktop()
{
    CPravikApp *app = AfxGetApp();
    app->m_pMainWnd->Flow().begin(CaptureFlow::Mode::Desktop);
    if (!app->m_pDoc->m_hBitmap)
        return {};
    const QImage picture = app->m_pDoc->m_hBitmap->image().copy();
    app->m_strAppDir = QFileInfo(qEnvironmentVariable("ONDRAVA_BIN")).absolutePath();
    app->m_pMainWnd->OnCommand(ID_EDIT_COPY);
    return picture;
}

} // namespace WaylandClipboard
