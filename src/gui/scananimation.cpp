// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/scananimation.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "gui/pictures.h"

namespace velmora::gui {

namespace {

// The renderer is built once, on first use. The comma expression runs initPictures() before the
// resource path reaches the constructor, so the embedded pictures are registered before the SVG is
// read.
QSvgRenderer& renderer() {
    static QSvgRenderer svg((initPictures(), QStringLiteral(":/pictures/scananim.svg")));
    return svg;
}

}  // namespace

ScanAnimation::ScanAnimation(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Animate"));
    setFixedSize(58, 44);
    timer_.setInterval(70);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Frames wrap within 1..29: frame 29 gives 29 % 29 + 1 = 1, and a stopped frame 0 also
        // steps to 1.
        frame_ = frame_ % kFrames + 1;
        update();
    });
}

void ScanAnimation::play() {
    // A second play while running keeps the current frame instead of jumping back to 1.
    if (timer_.isActive()) return;
    frame_ = 1;
    timer_.start();
    update();
}

void ScanAnimation::stop() {
    timer_.stop();
    frame_ = 0;
    update();
}

void ScanAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer().render(&painter, QStringLiteral("folder"), renderer().boundsOnElement("folder"));
    // The lens goes round an ellipse over the folder's lines, one turn in 29 frames.
    const double angle = 2.0 * M_PI * (frame_ == 0 ? 0 : frame_ - 1) / kFrames;
    const QRectF lens = renderer().boundsOnElement(QStringLiteral("lens"));
    // The ellipse is centred at (18,16) with radii 12 and 6. Frame 1 (angle 0) puts the lens's
    // corner at (30,16), and frame 0 draws the same place.
    const QPointF at(18 + 12 * std::cos(angle), 16 + 6 * std::sin(angle));
    renderer().render(&painter, QStringLiteral("lens"), QRectF(at, lens.size()));
}

}  // namespace velmora::gui
