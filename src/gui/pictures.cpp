// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as the resource system asks.
static void initPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace velmora::gui {

void initPictures() {
    // The function-local static is initialized only once, so the resources are registered on the
    // first call and every later call does nothing; the comma expression runs the registration and
    // then yields true.
    static const bool done = (initPictureResources(), true);
    (void)done;
}

QPixmap picture(const QString& name, QSize size) {
    initPictures();
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined, so it is cleared first; wherever the SVG draws
    // nothing stays see-through.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    QPainter painter(&pixmap);
    // With no bounds given, the SVG is scaled to fill the whole pixmap at the requested size.
    renderer.render(&painter);
    return pixmap;
}

QIcon toolIcon(const QString& themeName, const QString& ownName) {
    if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    QIcon icon;
    icon.addPixmap(picture(ownName, QSize(32, 32)));
    return icon;
}

QIcon programIcon() {
    QIcon icon;
    // Four sizes let Qt choose the nearest one for each place the icon appears.
    for (const int size : {16, 32, 48, 64}) icon.addPixmap(picture("velmora", QSize(size, size)));
    return icon;
}

}  // namespace velmora::gui
