#include "CPravikApp.h"
#include "CaptureCommand.h"
#include "CommandLine.h"
#include "platform/wayland/WaylandDesktop.h"

int main(int argc, char *argv[])
{
    WaylandDesktop::chooseQtPlatform();
    CommandLine::Options options;
    if (const int code = CommandLine::answer(argc, argv, options, stdout, stderr); code >= 0)
        return code;
    if (options.capture != CommandLine::Capture::None)
        return CaptureCommand::run(argc, argv, options);
    CPravikApp *app = AfxGetApp();
    if (!app->InitInstance(argc, argv)) {
        app->ExitInstance();
        return 1;
    }
    return app->Run();
}
