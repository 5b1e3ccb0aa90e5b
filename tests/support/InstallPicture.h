#pragma once

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"

#include <QImage>

// Makes `picture` the running program's picture, as a capture does: a working bitmap and a file
// image of its own, modified.
inline void installPicture(const QImage &picture)
{
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    HBITMAP bitmap = Bitmap::fromImage(picture, Bitmap::Kind::DeviceDependent);
    doc->ReleaseImage(TRUE);
    doc->InstallImage(bitmap, {picture.width(), picture.height()});
    doc->m_image.Attach(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
    doc->SetModifiedFlag(TRUE);
    if (AfxGetApp()->m_pMainWnd)
        AfxGetApp()->m_pMainWnd->UpdateCommandUI();
}
