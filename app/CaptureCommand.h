#pragma once

#include "CommandLine.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

// A capture asked for on the command line, carried out by the Ondrava running in this session,
// without any window (a desktop or window capture to a file or the clipboard), or by a new
// Ondrava that then goes on running. Commands started together with no Ondrava running end with
// one: the first to claim the session bus's name starts it, the others hand over to it.
class CaptureCommand {
public:
    // What a capture came to: the exit status, a message for standard error, and the PNG bytes
    // for standard output when "--output -" asked for them.
    struct Result {
        int status = 0;
        QString message;
        QByteArray png;
    };

    // Carries out `options` and returns the program's exit status.
    static int run(int &argc, char **argv, const CommandLine::Options &options);
    // Opens the picture file named in `argv` in the Ondrava running in this session, else in a
    // new one that then goes on running; returns the program's exit status.
    static int open(int &argc, char **argv);
    // Reads the text in the picture file named in `argv` onto standard output (--ocr FILE);
    // needs no display. Returns the program's exit status.
    static int readFile(int &argc, char **argv);
    // Pins the picture file `path` (an absolute path) on the screen, in the middle of the
    // monitor under the pointer, in this running program.
    static Result pinHere(const QString &path);
    // Pins the picture file named in `argv` in the Ondrava running in this session, else in a
    // new one that then goes on running (--pin FILE); returns the program's exit status.
    static int pinFile(int &argc, char **argv);
    // The picture in the file at `path`; null with the message for standard error in `why` when
    // it is no picture or must not be read (a pipe, a device).
    static QImage readPicture(const QString &path, QString &why);
    // The text in `picture`, a line a line, as the bytes for standard output; a failure (no
    // language data) or a note (Chinese missing) as the message.
    static Result readText(const QImage &picture);
    // Saves the picture to `output` (a file, or "-" for PNG bytes in the result) and puts it on
    // the clipboard, as asked.
    static Result deliver(const QImage &picture, const QString &output, bool clipboard);
    // The capture the command line asked for, as the hotkey makes it, in this running program;
    // `done` hears how it ended once the picture is delivered. While `wanted` (where given)
    // says no, because whoever asked has gone, nothing is captured or written, and `done` hears
    // that.
    static void captureHere(const CommandLine::Options &options,
                            const std::function<void(const Result &)> &done,
                            const std::function<bool()> &wanted = {});
};
