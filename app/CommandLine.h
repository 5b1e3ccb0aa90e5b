#pragma once

#include <QString>
#include <cstdio>

// The options of the command line. Answered before any window opens: --help, --version, and
// what is not a valid command line. A capture (--desktop, --window, --region, with --delay,
// --output and --clipboard, or --ocr) is described for start-up to carry out; a FILE is left in
// the arguments for start-up to open, or with --ocr to read.
class CommandLine {
public:
    enum class Capture { None, Desktop, Window, Region, LastRegion, Quick };
    struct Options {
        Capture capture = Capture::None;
        double delay = 0;  // seconds before the capture
        QString output;    // where to save the capture: a file, "-" for standard output, or none
        bool clipboard = false;
        // Read the text in the capture (or in the FILE given) onto standard output.
        bool ocr = false;
        // Pin the capture (a region, or the last region) or the FILE on the screen.
        bool pin = false;
        // The settings file to use instead of the user's.
        QString config;
    };

    // Prints the help or the version on `out` and returns 0, or an error and the usage on `err`
    // and returns 2; -1 when the program is to start, with `options` filled in. Takes the
    // capture options and a "--" that ends the options out of the arguments, so a file whose
    // name starts with "-" can be opened after it.
    static int answer(int &argc, char **argv, Options &options, std::FILE *out, std::FILE *err);
};
