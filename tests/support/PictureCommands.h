#pragma once

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"

#include <QAction>
#include <QStringList>

// The commands a picture in the document enables that the frame shows disabled: none after any
// capture, whichever way it came, as after the hotkey on X11.
inline QStringList pictureCommandsOff()
{
    QStringList off;
    for (const UINT id : {ID_EDIT_COPY, ID_FILE_PRINT, ID_IMAGE_RESIZE,
                          ID_IMAGE_ROTATE_LEFT, ID_IMAGE_FLIP_HORIZONTAL, ID_IMAGE_OCR,
                          ID_CAPTURE_PIN})
        if (const QAction *action = AfxGetApp()->m_pMainWnd->CommandAction(id);
            !action || !action->isEnabled())
            off << (action ? action->text() : QString::number(id));
    return off;
}
