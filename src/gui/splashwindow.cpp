// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/splashwindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>

#include "gui/pictures.h"
#include "gui/windowgeometry.h"

namespace velmora::gui {

// A frameless splash window that deletes itself when closed. It shows the wait cursor while the
// pointer is over it.
SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("splash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(designFont());
    setFixedSize(395, 230);
    setCursor(Qt::WaitCursor);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 395, 195);
    Image1->setPixmap(picture(QStringLiteral("splash"), QSize(395, 195)));

    status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("status"));
    // With no size grip, the status line cannot offer a resize in a window of fixed size.
    status->setSizeGripEnabled(false);
    status->setGeometry(0, 195, 395, 19);

    dbload = new QProgressBar(this);
    dbload->setObjectName(QStringLiteral("dbload"));
    dbload->setAccessibleName(tr("Loading the database"));
    dbload->setAccessibleDescription(tr("How much of the database is loaded"));
    dbload->setGeometry(0, 214, 395, 16);
    dbload->setRange(0, 100);
    dbload->setValue(0);
    dbload->setTextVisible(false);

    centreOnScreen(this);
}

void SplashWindow::setStatus(const QString& text) {
    status->showMessage(text);
}

// The maximum changes, but the value already reached is kept.
void SplashWindow::setProgressMax(int max) {
    dbload->setMaximum(max);
}

void SplashWindow::step() {
    // The bar never passes its maximum. With a maximum of 3, a fourth step leaves it at 3.
    if (dbload->value() < dbload->maximum()) dbload->setValue(dbload->value() + 1);
}

}  // namespace velmora::gui
