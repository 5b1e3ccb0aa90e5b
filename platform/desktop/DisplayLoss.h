#pragma once

#include <functional>

// The display going away under the running program (the X server ends, the Wayland compositor
// ends). Qt ends the program there and then, from the middle of its event processing, with no
// way back to ours: a warning first, then exit(1) on X11 (whose handlers and destructors then
// crash against the dead connection) and _exit on Wayland. The warning is where it is heard:
// on a warning while the desktop's connection has failed, `keep` runs on the main thread, a
// message says why the program ends, and it ends with status 1, running nothing else of its own
// or of Qt's.
class DisplayLoss {
public:
    // From now on, for the rest of the run; a later call replaces `keep`.
    static void watch(std::function<void()> keep);
};
