// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/aboutwindow.h"

#include <QLabel>
#include <QPushButton>

#include "gui/pictures.h"
#include "gui/windowgeometry.h"

namespace velmora::gui {

// Fixed at 300 by 190 and placed by hand: a 150-pixel-high picture fills the top, and the Ok
// button sits below it.
Tabout::Tabout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("about"));
    setFixedSize(300, 190);
    setFont(designFont());
    // A frameless window draws no edge of its own, so this draws a one-pixel border; the selector
    // matches this dialog only, through its object name.
    setStyleSheet(QStringLiteral("QDialog#about { border: 1px solid #0e2a4f; }"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 300, 150);
    Image1->setPixmap(picture(QStringLiteral("about"), QSize(300, 150)));

    okbtn = new QPushButton(tr("&Ok"), this);
    okbtn->setObjectName(QStringLiteral("okbtn"));
    okbtn->setGeometry(112, 158, 75, 25);
    // As the default button it is pressed by Enter, so Enter closes the window.
    okbtn->setDefault(true);
    okbtn->setAccessibleDescription(tr("Closes the window"));
    Image1->setAccessibleName(tr("About Velmora"));
    Image1->setAccessibleDescription(tr("The program's name, version and makers"));
    connect(okbtn, &QPushButton::clicked, this, &QDialog::accept);

    centreOnScreen(this);
}

}  // namespace velmora::gui
