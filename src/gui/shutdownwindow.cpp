// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/shutdownwindow.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <climits>

#include "gui/windowgeometry.h"

namespace velmora::gui {

// A frameless tool window that deletes itself when closed.
ShutdownWindow::ShutdownWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("shutdown"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(designFont());
    label = new QLabel(tr("Performing logfile maintenence... one moment please"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // 284 by 39 at the design's font; wider and taller when the font needs it.
    const QFontMetrics metrics(font());
    // The width is at least 284, or else the text's width plus a 4-pixel margin on each side.
    const int width = std::max(284, metrics.horizontalAdvance(label->text()) + 8);
    const int lineHeight = std::max(17, metrics.height() + 1);
    // The height is the label's line plus 22 for the bar and gaps: a lineHeight of 17 gives the
    // design's 39.
    setFixedSize(width, 22 + lineHeight);
    label->setGeometry(0, 2, width, lineHeight);

    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAccessibleName(tr("Log maintenance"));
    progress->setAccessibleDescription(tr("How much of the log maintenance is done"));
    progress->setGeometry(4, 4 + lineHeight, width - 8, 14);
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);

    centreOnScreen(this);
}

void ShutdownWindow::setProgressMax(long long max) {
    // A negative maximum is treated as 0.
    max_ = max < 0 ? 0 : max;
    // The scale keeps the bar's maximum within int. Any max up to INT_MAX gives a scale of 1,
    // while 3,000,000,000 gives 3e9 / 2147483647 + 1 = 2, so the bar runs to 1,500,000,000.
    scale_ = max_ / INT_MAX + 1;
    progress->setMaximum(static_cast<int>(max_ / scale_));
    showPosition();
}

void ShutdownWindow::step(long long by) {
    position_ += by;
    showPosition();
}

void ShutdownWindow::showPosition() {
    // A position past the maximum shows as a full bar.
    const long long shown = position_ > max_ ? max_ : position_;
    progress->setValue(static_cast<int>(shown / scale_));
}

}  // namespace velmora::gui
