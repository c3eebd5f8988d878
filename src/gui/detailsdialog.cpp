// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/detailsdialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "gui/windowgeometry.h"

namespace velmora::gui {

// Asks for a title bar without the usual title-bar buttons, leaving the Close button below the
// text as the way to close it.
Tdetails::Tdetails(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("details"));
    setWindowTitle(tr("Details"));
    setFont(designFont());
    setFixedSize(329, 316);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 2, 329, 271);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QString shown = text;
    // Windows line ends become single line breaks. One trailing break is dropped, so the memo
    // shows no empty last line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    Memo1->setPlainText(shown);

    closebtn = new QPushButton(tr("&Close"), this);
    closebtn->setObjectName(QStringLiteral("closebtn"));
    // Centred, and as wide as its caption needs where a translation or a large font needs more.
    const int closeWidth = std::max(75, closebtn->sizeHint().width());
    // (329 - width) / 2 centres the button: at 75 wide, x is 127.
    closebtn->setGeometry((329 - closeWidth) / 2, 283, closeWidth, 25);
    closebtn->setDefault(true);
    closebtn->setAccessibleDescription(tr("Closes the details"));
    Memo1->setAccessibleName(tr("Details"));
    Memo1->setAccessibleDescription(tr("Where each trojan was found and what was done"));
    connect(closebtn, &QPushButton::clicked, this, &QDialog::accept);

    centreOnScreen(this);
}

}  // namespace velmora::gui
