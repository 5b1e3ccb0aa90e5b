// A scrolling page of another program for the tests: ondrava-test-scroll-page WIDTH HEIGHT LINES
// STEP shows the test page of LINES numbered lines (tests/support/ScrollingPage.h) in a window
// of WIDTH x HEIGHT with a fixed header and footer and a scroll bar; each notch of the wheel
// scrolls it by STEP pixels, the last one less at the page's end. Once shown it prints its X
// window's number on standard output; it runs until killed.

#include "tests/support/ScrollingPage.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>
#include <cstdio>

namespace {

class PageWindow : public QWidget {
public:
    PageWindow(const ScrollingPage::Layout &layout, int lines, int step)
        : m_layout(layout), m_page(ScrollingPage::page(layout.width, lines)), m_step(step)
    {
        setFixedSize(layout.width, layout.height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).drawImage(0, 0, ScrollingPage::frame(m_page, m_layout, m_offset));
    }
    void wheelEvent(QWheelEvent *event) override
    {
        const int notches = -event->angleDelta().y() / 120;
        const int last = std::max(0, m_page.height() - m_layout.content());
        m_offset = std::clamp(m_offset + notches * m_step, 0, last);
        update();
    }

private:
    ScrollingPage::Layout m_layout;
    QImage m_page;
    int m_step;
    int m_offset = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    PageWindow window({args[1].toInt(), args[2].toInt(), 32, 24, 12}, args[3].toInt(),
                      args[4].toInt());
    window.setWindowTitle(QStringLiteral("scrolling page"));
    window.show();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return app.exec();
}
