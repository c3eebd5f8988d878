// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mainlayout.h"

namespace velmora {

MainWindowLayout layoutMainWindow(int width, int height, const MainWindowDesign& d) {
    MainWindowLayout layout;
    layout.width = width <= d.minWidth ? d.minWidth : width;
    const int minHeight = d.bevel4Top + d.bevel4Height + d.panelHeight + 35;
    layout.height = height <= minHeight ? minHeight : height;
    const int panelTop = layout.height - d.frameHeight - d.panelHeight;
    // The group box keeps its width and its 21 pixels of margin; the list takes the rest.
    layout.listWidth = layout.width - d.groupWidth - 21;
    layout.listHeight = panelTop - d.listTop - 4;
    layout.groupLeft = layout.listWidth + 10;
    layout.lineWidth = layout.groupLeft + d.groupWidth - 10;
    return layout;
}

}  // namespace velmora
