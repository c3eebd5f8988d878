// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/windowgeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "settings/windowplacement.h"

namespace velmora::gui {

void centreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QFont designFont() {
    // The places were laid out for a narrow 8-point face; faces of like width stand in.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool canPlaceWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QRect availableAreaFor(const QRect& rect) {
    if (QScreen* screen = QGuiApplication::screenAt(rect.center()))
        return screen->availableGeometry();
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
}

void fitOnScreen(QWidget* window) {
    const QRect area = availableAreaFor(QRect(window->pos(), window->size()));
    // Room for the frame and title the window system adds.
    const QSize room = area.size() - QSize(16, 40);
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSizeHint()));
    const WindowRect placed =
        keepOnScreen({window->x(), window->y(), window->width(), window->height()},
                     {area.x(), area.y(), area.width(), area.height()});
    window->move(placed.left, placed.top);
}

void restoreWindow(QWidget* window, platform::Registry& registry,
                   const PlacementSettings& settings) {
    const QPoint pos = window->pos();
    const Placement current{{pos.x(), pos.y(), window->width(), window->height()}, kWindowNormal};
    const bool positioned = canPlaceWindows();
    const Placement stored = restorePlacement(registry, settings, current, positioned);
    WindowRect rect = stored.rect;
    // Every restored window lands on the screen: a dialog without a close box must never
    // be left out of reach.
    const QRect area = availableAreaFor(QRect(rect.left, rect.top, rect.width, rect.height));
    // Sizes are Qt's logical pixels: one stored at a smaller scale or on a larger screen may
    // not fit now. The window then shrinks to the screen (never below its least size) rather
    // than overhang it with its status bar out of sight.
    rect.width = std::max(std::min(rect.width, area.width()), window->minimumWidth());
    rect.height = std::max(std::min(rect.height, area.height()), window->minimumHeight());
    rect = keepOnScreen(rect, {area.x(), area.y(), area.width(), area.height()});
    window->resize(rect.width, rect.height);
    // Without a stored place the window system places the window, as for any new one.
    const bool storedPlace =
        stored.rect.left != current.rect.left || stored.rect.top != current.rect.top;
    if (positioned && (storedPlace || window->testAttribute(Qt::WA_Moved))) {
        window->move(rect.left, rect.top);
    }
}

bool storeWindow(QWidget* window, platform::Registry& registry, const PlacementSettings& settings) {
    const QRect normal = window->isMaximized() || window->isMinimized()
                             ? window->normalGeometry()
                             : QRect(window->pos(), window->size());
    int state = kWindowNormal;
    if (window->isMinimized()) state = kWindowMinimized;
    if (window->isMaximized()) state = kWindowMaximized;
    return storePlacement(registry, settings,
                          {{normal.x(), normal.y(), normal.width(), normal.height()}, state},
                          canPlaceWindows());
}

}  // namespace velmora::gui
