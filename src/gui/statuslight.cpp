// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/statuslight.h"

#include <QEvent>
#include <QPainter>

#include "gui/pictures.h"

namespace velmora::gui {

namespace {

// These are the size of one cell of the shared picture and of the lamp itself.
constexpr int kWidth = 12;
constexpr int kHeight = 13;

// "LED_PICS", loaded once and shared by every lamp.
const QImage& ledPictures() {
    // The image is built once. Converting to ARGB32 keeps pixel() and setPixel() on the same QRgb
    // values.
    static const QImage image = [] {
        initPictures();
        return QImage(QStringLiteral(":/pictures/LED_PICS.xpm"))
            .convertToFormat(QImage::Format_ARGB32);
    }();
    return image;
}

}  // namespace

TLED::TLED(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
}

void TLED::setLit(bool lit) {
    // An unchanged value neither repaints nor emits OnChangeState. The same holds in setColor.
    if (lit == lit_) return;
    lit_ = lit;
    update();
    emit OnChangeState();
}

void TLED::setColor(TLEDColor color) {
    if (color == color_) return;
    color_ = color;
    update();
    emit OnChangeState();
}

QPoint TLED::cell() const {
    // Disabled overrides both lit and colour: column 0, row 5.
    if (!isEnabled()) return {0, 5};
    // For example, a lit lcYellow is cell (1,2), copied from x 12, y 26.
    return {lit_ ? 1 : 0, static_cast<int>(color_)};
}

QImage TLED::look() const {
    const QImage& all = ledPictures();
    QImage image = all.copy(cell().x() * kWidth, cell().y() * kHeight, kWidth, kHeight);
    // The bottom-left pixel of the whole picture is the transparent colour.
    const QRgb transparent = all.pixel(0, all.height() - 1);
    // The background comes from the parent so the lamp blends into it; with no parent the lamp's
    // own is used.
    const QWidget* holder = parentWidget() ? parentWidget() : this;
    const QRgb background = holder->palette().color(holder->backgroundRole()).rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == transparent) image.setPixel(x, y, background);
        }
    }
    return image;
}

void TLED::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, look());
}

void TLED::changeEvent(QEvent* event) {
    // Enabling or disabling changes the cell, so OnChangeState is emitted although lit and colour
    // stay the same.
    if (event->type() == QEvent::EnabledChange) emit OnChangeState();
    QWidget::changeEvent(event);
}

void TLED::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The lamp stays at 12 by 13 even when a layout or a caller resizes it.
    if (width() != kWidth || height() != kHeight) resize(kWidth, kHeight);
}

}  // namespace velmora::gui
