#pragma once

#include "platform/gdi/WinGdi.h"

class CPravikDoc;
class QDateTime;
class QPrinter;
class QString;

// Printing: one page with the document's title and the time above its picture at 100 pixels per
// inch, reduced to fit; the marks are printed with the picture.
class PicturePrinter {
public:
    // Lays out and draws the page of `doc` onto `printer`.
    void PrintPage(const CPravikDoc &doc, QPrinter *printer);
    static RECT PrintPlacement(RECT area, int width, int height, int dpiX, int dpiY);
    static QString PrintHeaderText(const QString &title, const QDateTime &when);

    RECT m_rectDraw = {0, 0, 0, 0}; // the last page's picture area, in printer pixels

private:
    // `page` is the printable area in printer pixels.
    void OnPrint(const CPravikDoc &doc, HDC dc, RECT page);
    void DrawPrintedPicture(const CPravikDoc &doc, HDC dc);
};
