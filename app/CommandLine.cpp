/*
 * Turns the program's arguments into Options in one pass, then checks how the options combine.
 * Operands are moved to the front of argv, and argc is cut to match, so start-up sees only the
 * program name and the files. The loop stops at the first error. The checks after it report only
 * the first rule broken. answer() returns 0 after help or version, 2 after printing an error with
 * the usage, and -1 when start-up should go on.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

// Printed after every error and ahead of the help text.
const char kUsage[] = "Usage: ondrava [OPTION]... [FILE]\n"
                      "  or:  ondrava --desktop|--window|--region|--last-region\n"
                      "               [--delay SECONDS] [--output FILE|--output -] [--clipboard]\n"
                      "  or:  ondrava --desktop|--window|--region|--last-region\n"
                      "               [--delay SECONDS] --ocr\n"
                      "  or:  ondrava --region|--last-region [--delay SECONDS] --pin\n"
                      "  or:  ondrava --ocr FILE\n"
                      "  or:  ondrava --pin FILE\n"
                      "  or:  ondrava --quick\n";
const char kHelp[] =
    "Capture the screen with global hotkeys and edit the picture: Ctrl+Shift+0 takes a region,\n"
    "Ctrl+Shift+9 the foreground window, Ctrl+Shift+8 the whole desktop, and Ctrl+Shift+7 pins\n"
    "a region on the screen. FILE, when given, is opened as the picture (BMP, JPEG, GIF, PNG or\n"
    "TIFF), in the Ondrava running in this session if there is one.\n"
    "\n"
    "Captures from the command line are handed to the Ondrava running in this session, or to a\n"
    "new one. With --output or --clipboard a desktop, window or last-region capture opens no\n"
    "window at all.\n"
    "\n"
    "      --desktop         capture the whole desktop\n"
    "      --window          capture the foreground window with its frame\n"
    "      --region          freeze the screen and select a region with two clicks\n"
    "      --last-region     capture the region last selected again, without selecting\n"
    "      --quick           quick capture in place (Ctrl+Alt+A): select, mark up and copy on\n"
    "                        the frozen screen\n"
    "      --delay SECONDS   wait this long first (fractions allowed)\n"
    "      --output FILE     save the capture; the format follows the extension as in Save\n"
    "      --output DIR/     save the capture in DIR, named as automatic saving names it\n"
    "      --output -        write the capture as PNG to standard output\n"
    "      --clipboard       put the capture on the clipboard, where it stays after exit\n"
    "      --ocr             print the text in the capture, or in FILE, one line a line\n"
    "                        (Simplified Chinese and English)\n"
    "      --pin             pin the capture, or FILE, on the screen above other windows\n"
    "      --config FILE     read the settings from FILE (and keep them there)\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Exit status: 0 captured (and saved), 1 failed or cancelled, 2 a wrong command line.\n";

// Returns 2, the exit status the help text gives for a wrong command line.
int usageError(std::FILE *err, const std::string &message)
{
    std::fprintf(err, "ondrava: %s\n%s", message.c_str(), kUsage);
    return 2;
}

} // namespace

int CommandLine::answer(int &argc, char **argv, Options &options, std::FILE *out, std::FILE *err)
{
    std::string error;
    bool captureOption = false; // one of --delay, --output, --clipboard
    int kept = 1;               // arguments left for start-up, after the program's name
    int files = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Accepts both "--name=value" and "--name value". "--delay=2.5" yields "2.5", while
        // "--delay 3" consumes the next argument by advancing i. It returns true for a matching
        // name even when the value is missing, after setting the error, so the argument never
        // falls through to "unrecognized option".
        auto value = [&](const char *name, std::string &into) {
            const std::string prefix = std::string(name) + "=";
            if (argument.rfind(prefix, 0) == 0) {
                into = argument.substr(prefix.size());
                return true;
            }
            if (argument != name)
                return false;
            if (i + 1 >= argc) {
                error = std::string("option '") + name + "' requires an argument";
                return true;
            }
            into = argv[++i];
            return true;
        };
        std::string text;
        // An error from the previous argument stops the loop here. Later arguments are neither
        // parsed nor kept.
        if (!error.empty())
            break;
        // An operand is anything after "--", a lone "-", an empty string or a word not starting
        // with '-'. kept never passes i, so compacting in place overwrites only arguments already
        // read.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            argv[kept++] = argv[i];
            ++files;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            std::fprintf(out, "%s\n%s", kUsage, kHelp);
            return 0;
        } else if (argument == "--version") {
            std::fprintf(out, "ondrava %s\n", ONDRAVA_VERSION);
            return 0;
        } else if (argument == "--desktop" || argument == "--window" || argument == "--region" ||
                   argument == "--last-region" || argument == "--quick") {
            // A second capture option records the error but still overwrites capture; the loop
            // then stops at the next argument.
            if (options.capture != Capture::None)
                error = "only one of --desktop, --window, --region and --last-region may be "
                        "given, or --quick alone";
            options.capture = argument == "--desktop"       ? Capture::Desktop
                              : argument == "--window"      ? Capture::Window
                              : argument == "--region"      ? Capture::Region
                              : argument == "--last-region" ? Capture::LastRegion
                                                            : Capture::Quick;
        } else if (value("--delay", text)) {
            captureOption = true;
            // Decimal seconds only: strtod would also take hexadecimal, exponents, "inf" and
            // "nan".
            const bool decimal = std::regex_match(text, std::regex(R"(\d+(\.\d*)?|\.\d+)"));
            const double seconds = decimal ? std::strtod(text.c_str(), nullptr) : -1;
            if (error.empty() && (seconds < 0 || seconds > 86400))
                error = "invalid delay '" + text + "': seconds from 0 to 86400";
            // Stored even when invalid, since a recorded error makes the caller exit anyway.
            options.delay = seconds;
        } else if (value("--output", text)) {
            captureOption = true;
            if (error.empty() && text.empty())
                error = "option '--output' requires a file name or '-'";
            options.output = QString::fromLocal8Bit(text.c_str());
        } else if (argument == "--clipboard") {
            captureOption = true;
            options.clipboard = true;
        } else if (argument == "--ocr") {
            options.ocr = true;
        } else if (argument == "--pin") {
            options.pin = true;
        } else if (value("--config", text)) {
            if (error.empty() && text.empty())
                error = "option '--config' requires a file name";
            options.config = QString::fromLocal8Bit(text.c_str());
        } else {
            error = "unrecognized option '" + argument + "'";
        }
    }
    // argv has argc+1 entries, and kept is at most argc, so this null keeps the list terminated
    // after compaction.
    argv[kept] = nullptr;
    argc = kept;
    // The checks below run in order and each fires only while no error has been recorded.
    if (error.empty() && captureOption && options.capture == Capture::None)
        error = "--delay, --output and --clipboard go with --desktop, --window, --region or "
                "--last-region";
    // What quick capture takes is copied, saved, pinned or read in place, as its user says there.
    if (error.empty() && options.capture == Capture::Quick &&
        (captureOption || options.ocr || options.pin))
        error = "--quick goes with no other option: what it takes is copied, saved, pinned or "
                "read on the screen";
    if (error.empty() && options.ocr && (!options.output.isEmpty() || options.clipboard))
        error = "--ocr prints the text: it goes with neither --output nor --clipboard";
    // Without a capture, --ocr needs exactly one operand; "--ocr a.png b.png" is refused.
    if (error.empty() && options.ocr && options.capture == Capture::None && files != 1)
        error = "--ocr reads a capture (--desktop, --window, --region or --last-region) or one "
                "FILE";
    if (error.empty() && options.pin &&
        (!options.output.isEmpty() || options.clipboard || options.ocr))
        error = "--pin shows the picture on the screen: it goes with neither --output, "
                "--clipboard nor --ocr";
    // With no capture, exactly one file is needed. With a capture, only --region or --last-region
    // may be pinned.
    if (error.empty() && options.pin &&
        (options.capture == Capture::None
             ? files != 1
             : options.capture != Capture::Region && options.capture != Capture::LastRegion))
        error = "--pin pins a region (--region or --last-region) or one FILE";
    // A capture and file operands exclude each other, whatever other options are given.
    if (error.empty() && options.capture != Capture::None && files)
        error = "a capture opens no file";
    // A picture's bytes would only garble the terminal; with standard output closed they would
    // go wherever its number is used next (the display's connection).
    if (error.empty() && options.output == QLatin1String("-") && isatty(fileno(out)))
        error = "standard output is a terminal: redirect it to a file or a pipe";
    // F_GETFD fails only when the descriptor is not open, which tells a closed standard output
    // apart from a redirected one.
    if (error.empty() && options.output == QLatin1String("-") && fcntl(fileno(out), F_GETFD) < 0)
        error = "standard output is closed: give it a file or a pipe";
    // -1 lets the caller go on with the options and the trimmed argv.
    return error.empty() ? -1 : usageError(err, error);
}
