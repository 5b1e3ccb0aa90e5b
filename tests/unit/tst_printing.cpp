#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "tests/support/AppSession.h"
#include "tests/support/ModalAnswerer.h"
#include "platform/gdi/PrinterDC.h"
#include "view/CPravikView.h"
#include "view/PicturePrinter.h"

#include <QDateTime>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The printed page: where the picture goes, the header's text, and a real page printed to PDF
// and read back as pixels.
class TestPrinting : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void headerText();
    void previewLaysOutThePage();
    void pageToPdf_data();
    void pageToPdf();
};

void TestPrinting::placement_data()
{
    QTest::addColumn<QRect>("area"); // left, top, right, bottom as a QRect of corners
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("dpi");
    QTest::addColumn<QSize>("printed");
    // A 600-dpi page 4800 wide: the usable width is 3600.
    const QRect page(QPoint(600, 700), QPoint(4200, 6000));
    QTest::newRow("too wide: fitted to the width")
        << page << QSize(640, 480) << QPoint(600, 600) << QSize(3600, 2700);
    QTest::newRow("fits: 100 pixels per inch")
        << page << QSize(300, 200) << QPoint(600, 600) << QSize(1800, 1200);
    QTest::newRow("too tall: fitted to the height")
        << page << QSize(100, 2000) << QPoint(600, 600) << QSize(265, 5300);
    QTest::newRow("too wide, then too tall")
        << page << QSize(1000, 2000) << QPoint(600, 600) << QSize(2650, 5300);
    QTest::newRow("resolutions differ: inches kept")
        << page << QSize(300, 200) << QPoint(600, 300) << QSize(1800, 600);
    QTest::newRow("29 pixels from 0: 28 wide")
        << QRect(QPoint(0, 0), QPoint(1000, 1000)) << QSize(29, 10) << QPoint(100, 100)
        << QSize(28, 10);
    QTest::newRow("29 pixels from 600: 29 wide")
        << QRect(QPoint(600, 0), QPoint(1600, 1000)) << QSize(29, 10) << QPoint(100, 100)
        << QSize(29, 10);
    QTest::newRow("exactly the width: not reduced")
        << page << QSize(600, 100) << QPoint(600, 600) << QSize(3600, 600);
}

void TestPrinting::placement()
{
    QFETCH(QRect, area);
    QFETCH(QSize, picture);
    QFETCH(QPoint, dpi);
    QFETCH(QSize, printed);
    const RECT r = {area.left(), area.top(), area.right(), area.bottom()};
    const RECT d =
        PicturePrinter::PrintPlacement(r, picture.width(), picture.height(), dpi.x(), dpi.y());
    QCOMPARE(QPoint(d.left, d.top), area.topLeft()); // the top-left corner of the usable area
    QCOMPARE(QSize(d.right - d.left, d.bottom - d.top), printed);
}

void TestPrinting::headerText()
{
    const QDateTime when(QDate(2008, 9, 2), QTime(14, 5, 9));
    QCOMPARE(PicturePrinter::PrintHeaderText(QStringLiteral("shot.png"), when),
             QStringLiteral("shot.png - [2008.09.02 14:05:09]"));
}

void TestPrinting::previewLaysOutThePage()
{
    QVERIFY(startApplication());
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 48);
    DeleteDC(screen);
    doc->InstallImage(bitmap, {64, 48});
    doc->m_image.Attach(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
    AfxGetApp()->m_pMainWnd->UpdateCommandUI();
    ModalAnswerer answerer;
    AfxGetApp()->m_pMainWnd->OnCommand(ID_FILE_PRINT_PREVIEW);
    QCOMPARE(answerer.dialogTitles.size(), 1);
    // The preview drew the page through the same layout: margins of 600 printer pixels.
    QCOMPARE(AfxGetApp()->m_pView->Printer().m_rectDraw.left, 600);
    AfxGetApp()->ExitInstance();
}

void TestPrinting::pageToPdf_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("readable");
    QTest::newRow("wide: fitted to the width") << QSize(640, 480) << true;
    QTest::newRow("tall: fitted to the height") << QSize(100, 2000) << true;
    QTest::newRow("rows cannot be read: header and rule only") << QSize(640, 480) << false;
}

// A 600-dpi page printed to PDF and rendered back at 600 dpi, one printer pixel a rendered pixel:
// the header at y = 350 from x = 600, the rule at 350 + tmHeight from 600 to width - 600, and the
// picture's area from (600, 550 + tmHeight) to (width - 600, height - 600).
void TestPrinting::pageToPdf()
{
    QFETCH(QSize, picture);
    QFETCH(bool, readable);
    QVERIFY(startApplication());
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    QImage image(picture, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    HBITMAP bitmap = Bitmap::fromImage(image, Bitmap::Kind::DeviceDependent);
    doc->InstallImage(bitmap, {picture.width(), picture.height()});
    doc->m_image.Attach(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
    if (!readable)
        doc->m_sizeImage.cy += 1; // asks for a row the bitmap does not have

    QTemporaryDir dir;
    auto printerTo = [&](const QString &name, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(name));
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(true); // the printable area starts at the page's corner
    };
    // The character height of the printer's default font, asked of a context of its own.
    int tmHeight = 0;
    {
        QPrinter scratch(QPrinter::HighResolution);
        printerTo("scratch.pdf", scratch);
        QPainter painter(&scratch);
        PrinterDC dc(&painter, &scratch);
        TEXTMETRIC tm;
        QVERIFY(GetTextMetrics(&dc, &tm));
        tmHeight = tm.tmHeight;
    }
    QVERIFY(tmHeight > 20);
    QPrinter printer(QPrinter::HighResolution);
    printerTo("page.pdf", printer);
    ModalAnswerer answerer;
    PicturePrinter().PrintPage(*doc, &printer);
    QCOMPARE(answerer.texts, readable ? QStringList() : QStringList{"error on print"});
    QCOMPARE(QProcess::execute("pdftoppm", {"-r", "600", "-png", "-singlefile",
                                            dir.filePath("page.pdf"), dir.filePath("page")}),
             0);
    QImageReader reader(dir.filePath("page.png"));
    reader.setAllocationLimit(0); // a page at 600 dpi is larger than Qt's default allowance
    const QImage page = reader.read();
    // The page in printer pixels (the renderer may round its last pixel the other way).
    const int width = printer.width(), height = printer.height();
    QVERIFY(qAbs(page.width() - width) <= 1 && qAbs(page.height() - height) <= 1);
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    auto blue = [&](int x, int y) {
        const QRgb p = page.pixel(x, y);
        return qBlue(p) > 200 && qRed(p) < 60;
    };
    // The rule: the one dark row across the whole usable width, 350 + tmHeight down.
    const int rule = 350 + tmHeight;
    for (int x = 600; x < width - 600; x += 7)
        QVERIFY2(dark(x, rule), qPrintable(QString::number(x)));
    QVERIFY(!dark(590, rule) && !dark(width - 590, rule));
    // The header: ink between y = 350 and the rule, starting at x = 600 (a glyph's side bearing
    // at most a few pixels further in), none above it or left of it.
    QRect ink;
    for (int y = 0; y < rule - 1; ++y)
        for (int x = 0; x < width; ++x)
            if (dark(x, y))
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.top() >= 350 && ink.top() < 350 + tmHeight / 2, qPrintable(QString::number(ink.top())));
    QVERIFY2(ink.left() >= 600 && ink.left() < 620, qPrintable(QString::number(ink.left())));
    // The picture in its area: left 600, top 550 + tmHeight, and the side it was fitted to at the
    // area's far edge.
    QRect painted;
    for (int y = rule + 1; y < height; y += 1)
        for (int x = 0; x < width; x += (y % 50 == 0 ? 1 : 50))
            if (blue(x, y))
                painted |= QRect(x, y, 1, 1);
    if (!readable) {
        QVERIFY(painted.isEmpty());
    } else {
        QCOMPARE(painted.left(), 600);
        QVERIFY(qAbs(painted.top() - (550 + tmHeight)) <= 1);
        if (picture.width() > picture.height())
            QVERIFY(qAbs(painted.right() + 1 - (width - 600)) <= 1);
        else
            QVERIFY(qAbs(painted.bottom() + 1 - (height - 600)) <= 1);
    }
    AfxGetApp()->ExitInstance();
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
