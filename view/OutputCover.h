#pragma once

#include "SurfacePart.h"

#include <QWidget>

class CPravikView;
class QScreen;

// In capture mode, the frozen desktop on an output the view's window does not cover: full screen
// there, it shows the view's surface at that output's place and hands the pointer's and keys'
// events to the view, where the selection is made across every output.
class OutputCover : public QWidget {
public:
    // `pixels`: the output's place on the surface (screen pixels).
    OutputCover(CPravikView *view, QScreen *screen, const QRect &pixels);

    // Shows what changed in `surfaceArea` of the view's surface.
    void SurfaceChanged(const QRect &surfaceArea);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CPravikView *m_view;
    SurfacePart m_part;
};
