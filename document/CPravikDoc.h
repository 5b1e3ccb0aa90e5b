#pragma once

#include "capture/CHogVideo.h"
#include "History.h"
#include "Mark.h"

#include <vector>
#include "platform/framework/CImage.h"
#include "platform/gdi/WinGdi.h"

#include <QIODevice>
#include <QString>

// The single document: the current picture, as the working bitmap selected into a memory device
// context and as the file image, a second copy of its own; and the title, path name and
// modified flag that the frame, the files and the close prompt use.
class CPravikDoc {
public:
    CPravikDoc();
    CPravikDoc(const CPravikDoc &) = delete;
    CPravikDoc &operator=(const CPravikDoc &) = delete;
    ~CPravikDoc();

    // Frees the working bitmap and its context, and the file image with the marks over it too
    // when asked; clears the modified flag. Does nothing while there is no picture.
    void ReleaseImage(BOOL bAlsoFileImage);
    // Makes `bitmap`, which the document takes over, the working picture in a new memory
    // context. The previous one must have been released; the file image is the caller's.
    void InstallImage(HBITMAP bitmap, SIZE size);
    // Counts the changes of the working bitmap's pixels: what was read from the picture of one
    // generation (the words of text recognition) belongs to no other.
    quint64 Generation() const { return m_generation; }
    // The scroll size: the picture plus 22 each way, or 1 where the picture has no extent.
    SIZE GetDocSize() const;

    const QString &GetTitle() const { return m_strTitle; }
    void SetTitle(const QString &title);
    const QString &GetPathName() const { return m_strPathName; }
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    // The New command: empties the path name and the modified flag; the title becomes
    // "Untitled". The picture stays.
    BOOL OnNewDocument();
    // Asks "Save changes to %1?" when modified; FALSE when the user cancels or the save failed.
    BOOL SaveModified();

    // Open, Save (which always asks for a name, and only when the picture is modified) and
    // Save As.
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    // Puts a copy of the working bitmap on the clipboard.
    void CopyToClipboard();
    // Writes the file image to `path` in the format of its extension; on failure says why and
    // changes nothing.
    BOOL OnSaveDocument(const QString &path);
    // The framework's own save, behind the New command's question: to the path name when it
    // names a writable file, else through a "Save As" dialog.
    BOOL DoFileSave();
    // Opens the image file at `path` as the picture, decoded by its content. On failure it says
    // why and the previous picture, its path, title and modified flag stay as they were.
    BOOL OnOpenDocument(const QString &path);
    // Why the last OnOpenDocument failed, in a few words ("not found", "is a directory").
    const QString &OpenFailure() const { return m_strOpenFailure; }
    enum class ReadResult { Read, NotAnImage, TooLarge, OutOfMemory };
    // The picture part of opening: decodes `source` by its content and makes it the picture
    // and the file image. Anything but Read leaves everything as it was; `size` is the
    // picture's size where the file tells it.
    ReadResult ReadImage(QIODevice &source, QSize *size = nullptr);
    // The decoding alone, within what the bitmaps can hold, into `image`.
    static ReadResult Decode(QIODevice &source, QImage &image, QSize *size = nullptr);
    // Why a picture could not be read, in a few words, for a result other than Read.
    static QString ReadFailure(ReadResult result, QSize size);

    // The picture as it is now (the file image's pixels); null without one.
    QImage Picture() const;
    // Makes `picture` the picture (working bitmap and file image) with `marks` over it, or leaves
    // none when it is null. FALSE, with everything as it was, where there is no memory for it.
    BOOL SetPicture(const QImage &picture, std::vector<Mark> marks);
    // Records the change that just replaced `before` with the present picture as a step of the
    // history; where there was no picture before, the history starts anew.
    void RecordReplacement(const QImage &before, const std::vector<Mark> &marksBefore = {});
    // The picture with its marks drawn in: what is saved, copied and printed.
    QImage Composed() const;
    // Records the change of the marks from `before` to the present ones as a step.
    void RecordMarks(const std::vector<Mark> &before);
    // Hides `area` of the picture (in picture pixels): pixelated in blocks of `block` pixels, or
    // covered in black where `block` is 0; the marks stay above it. A step of the history that
    // keeps only the area.
    BOOL Redact(const QRect &area, int block);
    // Keeps only `area` of the picture; the marks move with it, and those wholly outside it go.
    // A step of the history.
    BOOL Crop(const QRect &area);
    // Undoes or redoes one step; the modified flag is set again from the history. FALSE, with
    // the picture and the history as they were, where the step could not be taken (no memory).
    BOOL Undo();
    BOOL Redo();

    // The transforms: each replaces the working bitmap with a new one, gives the file image a
    // copy of it and marks the picture modified; each is a step of the history. They expect a
    // picture.
    BOOL RotateLeft();
    BOOL RotateRight();
    BOOL FlipVertical();
    BOOL FlipHorizontal();
    // Stretches the whole picture onto cx x cy; FALSE with the picture unchanged on failure.
    BOOL ResizeImage(int cx, int cy);

    BOOL m_bHasImage = FALSE;
    HDC m_hMemDC = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    HBITMAP m_hBitmap = nullptr;
    SIZE m_sizeImage = {0, 0};
    CImage m_image;
    // Holds a paused playback of the program directory's "CapVideo.req" while the document lives.
    CHogVideo m_video;
    BOOL m_bDrawCursor = TRUE;
    // Every change of the picture, to undo and redo.
    History m_history;
    // The marks over the picture, in drawing order; they go with the picture they were drawn on.
    std::vector<Mark> m_marks;

private:
    // Maps the picture onto a new bitmap of `size`: the source's top-left, top-right and
    // bottom-left corners land on the three points.
    BOOL Transform(SIZE size, const POINT (&corners)[3]);
    enum class Turn { Left, Right, Vertical, Horizontal };
    // Draws the marks into the picture's pixels; the step that does it records them. FALSE, with
    // nothing changed, where there is no memory for it.
    BOOL DrawMarksIn();
    BOOL Apply(Turn turn);
    // Applies `turn` and records it, undone by its opposite.
    BOOL Record(Turn turn);

    QString m_strPathName;
    QString m_strTitle;
    QString m_strOpenFailure;
    BOOL m_bModified = FALSE;
    quint64 m_generation = 0;
};

// A newly allocated bitmap-information header for `bitmap` (with a colour table below 24 bits),
// freed by the caller with LocalFree; null after "GetObject error".
BITMAPINFO *BuildBitmapInfo(HBITMAP bitmap);
// The same block for a bitmap described by `bm`.
BITMAPINFO *BuildBitmapInfo(const BITMAP &bm);
