#pragma once

#include <QString>

// Before the Qt application exists: whether the display Qt is to run on answers. Qt itself ends
// the program with an abort where it does not; a message and an exit status are the user's due.
class DisplayProbe {
public:
    // Empty when the platform Qt will choose (QT_QPA_PLATFORM, tried in its order) reaches its
    // display, or needs none (offscreen); else why not, naming what was tried.
    static QString problem();
};
