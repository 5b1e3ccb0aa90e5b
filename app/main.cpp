#include "CPravikApp.h"
#include "CaptureCommand.h"
#include "CommandLine.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/DisplayProbe.h"
#include "settings/Settings.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    Desktop::prepare();
    CommandLine::Options options;
    if (const int code = CommandLine::answer(argc, argv, options, stdout, stderr); code >= 0)
        return code;
    // Standard input, output or error closed by whoever started us: their numbers are taken
    // by nothing of ours (a display's connection would get one and our messages with it).
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fcntl(standard, F_GETFD) < 0 && open("/dev/null", O_RDWR) != standard)
            return 1;
    if (!options.config.isEmpty())
        Settings::usePath(options.config);
    // Reading a file's text needs no display.
    if (options.ocr && options.capture == CommandLine::Capture::None)
        return CaptureCommand::readFile(argc, argv);
    if (const QString problem = DisplayProbe::problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    if (options.capture != CommandLine::Capture::None)
        return CaptureCommand::run(argc, argv, options);
    if (options.pin)
        return CaptureCommand::pinFile(argc, argv);
    if (argc > 1)
        return CaptureCommand::open(argc, argv);
    CPravikApp *app = AfxGetApp();
    if (!app->InitInstance(argc, argv)) {
        app->ExitInstance();
        return 1;
    }
    return app->Run();
}
