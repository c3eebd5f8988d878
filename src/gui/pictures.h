// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own pictures, compiled into the program from data/pictures.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace velmora::gui {

// Registers the compiled pictures; safe to call more than once.
void initPictures();

// A picture of ours (":/pictures/NAME.svg") drawn at `size`.
QPixmap picture(const QString& name, QSize size);

// A tool bar image: the desktop's icon theme first, our own picture when the theme has none.
QIcon toolIcon(const QString& themeName, const QString& ownName);

// The program's window icon.
QIcon programIcon();

}  // namespace velmora::gui
