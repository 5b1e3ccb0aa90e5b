/*
 * Prints the document on one page. PrintPage opens a painter on the printer and hands a device
 * context over it to OnPrint. OnPrint draws the title-and-time header and a rule, then stores the
 * rest of the page in m_rectDraw. DrawPrintedPicture sizes the picture for that area with
 * PrintPlacement, at 100 pixels per inch or smaller to fit, and draws either the document's own
 * bitmap or, when there are marks, a copy with the marks composed in.
 */
#include "PicturePrinter.h"

#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/framework/AfxMessageBox.h"
#include "platform/gdi/PrinterDC.h"

#include <QDateTime>
#include <QPainter>
#include <QPrinter>
#include <memory>
#include <new>

QString PicturePrinter::PrintHeaderText(const QString &title, const QDateTime &when)
{
    // The time uses a 24-hour clock with zero-padded fields, so the text after the title always
    // has the same length.
    return title + QStringLiteral(" - ") + when.toString(QStringLiteral("[yyyy.MM.dd HH:mm:ss]"));
}

void PicturePrinter::PrintPage(const CPravikDoc &doc, QPrinter *printer)
{
    QPainter painter;
    // A printer that cannot be opened gives no page and no message.
    if (!painter.begin(printer))
        return;
    PrinterDC dc(&painter, printer);
    OnPrint(doc, &dc, {0, 0, GetDeviceCaps(&dc, HORZRES), GetDeviceCaps(&dc, VERTRES)});
}

void PicturePrinter::OnPrint(const CPravikDoc &doc, HDC dc, RECT r)
{
    // Margins of 600 printer pixels on the left, right and bottom; for example, on a page 4960
    // wide the picture area runs from 600 to 4360.
    r.left = LONG(r.left + 600.0);
    r.right = LONG(r.right - 600.0);
    const QString header = PrintHeaderText(doc.GetTitle(), QDateTime::currentDateTime());
    // The header line at y = 350, the rule 200 above the picture's area.
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOut(dc, r.left, 350, header);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // The rule sits one font height below the header's top, so it clears the header whatever the
    // printer font's size.
    LONG y = LONG(tm.tmHeight + 350.0);
    MoveToEx(dc, r.left, y, nullptr);
    LineTo(dc, r.right, y);
    y = LONG(y + 200.0);
    // PrintPage passes a top of 0, so this is the rule's position plus 200.
    r.top = r.top + y;
    r.bottom = LONG(r.bottom - 600.0);
    m_rectDraw = r;
    if (doc.m_bHasImage)
        DrawPrintedPicture(doc, dc);
}

RECT PicturePrinter::PrintPlacement(RECT r, int w, int h, int dpiX, int dpiY)
{
    // In double precision, left to right as written: the truncation order decides the last pixel.
    const double width = r.right - r.left, height = r.bottom - r.top;
    // The box keeps the area's top-left corner; only its right and bottom are computed.
    RECT d = {r.left, r.top, 0, 0};
    // At 100 pixels per inch the width is w / 100 inches times dpiX; for example, 1000 pixels at
    // 600 dpi give 6000 printer pixels.
    d.right = LONG(w * 0.01 * dpiX + r.left);
    if (d.right > r.right) {
        d.right = r.right;
        // The width is clamped to the area and the height scaled by the same factor; for example,
        // an area of 4800 x 6000 and a picture of 1000 x 800 at 600 dpi give 6000 > 4800, so the
        // box is 4800 x 3840.
        d.bottom = LONG((width * h * dpiY) / (double(w) * dpiX)) + r.top;
        if (d.bottom > r.bottom) {
            d.bottom = r.bottom;
            d.right = LONG((height * w * dpiX) / (double(h) * dpiY)) + r.left;
        }
    } else {
        d.bottom = LONG(h * 0.01 * dpiY + r.top);
        if (d.bottom > r.bottom) {
            d.bottom = r.bottom;
            d.right = LONG((height * w * dpiX) / (double(h) * dpiY)) + r.left;
        }
    }
    return d;
}

void PicturePrinter::DrawPrintedPicture(const CPravikDoc &doc, HDC dc)
{
    const int w = doc.m_image.GetWidth(), h = doc.m_image.GetHeight();
    const RECT d = PrintPlacement(m_rectDraw, w, h, GetDeviceCaps(dc, LOGPIXELSX),
                                  GetDeviceCaps(dc, LOGPIXELSY));
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    // The marks are printed with the picture: then the source is the picture with them drawn in.
    HDC source = doc.m_hMemDC;
    HBITMAP bitmap = doc.m_hBitmap;
    // composedDC is declared after composed, so it is destroyed first and the DC is deleted before
    // the bitmap selected into it.
    std::unique_ptr<Bitmap, BOOL (*)(HGDIOBJ)> composed(nullptr, &DeleteObject);
    std::unique_ptr<DeviceContext, BOOL (*)(HDC)> composedDC(nullptr, &DeleteDC);
    if (!doc.m_marks.empty()) {
        composed.reset(Bitmap::fromImage(doc.Composed(), Bitmap::Kind::DibSection));
        composedDC.reset(CreateCompatibleDC(nullptr));
        // If either object cannot be made, the picture is printed without its marks, from the
        // document's own DC.
        if (composed && composedDC) {
            SelectObject(composedDC.get(), composed.get());
            source = composedDC.get();
            bitmap = composed.get();
        }
    }
    // A plain copy is enough when the picture fits at exactly 100 pixels per inch; otherwise its
    // rows are read out and stretched.
    if (dw == w && dh == h) {
        BitBlt(dc, d.left, d.top, w, h, source, 0, 0, SRCCOPY);
        return;
    }
    BITMAPINFO *info = BuildBitmapInfo(bitmap);
    if (!info)
        return; // described nowhere: the page goes without the picture
    const std::unique_ptr<BITMAPINFO, decltype(&LocalFree)> header(info, &LocalFree);
    std::unique_ptr<unsigned char[]> rows(
        new (std::nothrow) unsigned char[info->bmiHeader.biSizeImage]);
    // GetDIBits must return every row; fewer rows count as a failure.
    if (!rows || GetDIBits(source, bitmap, 0, UINT(doc.m_sizeImage.cy), rows.get(), info,
                           DIB_RGB_COLORS) != doc.m_sizeImage.cy) {
        AfxMessageBox(QStringLiteral("error on print"));
        return;
    }
    DrawDibRealize(AfxGetApp()->m_hDrawDib, dc, TRUE);
    DrawDibDraw(AfxGetApp()->m_hDrawDib, dc, d.left, d.top, dw, dh, &info->bmiHeader, rows.get(), 0,
                0, w, h, DDF_BACKGROUNDPAL);
}
