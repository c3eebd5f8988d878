#include "ui/mainlayout.h"

namespace velmora {

MainWindowLayout layoutMainWindow(int width, int height, const MainWindowDesign& d) {
    MainWindowLayout layout;
    layout.width = width <= 414 ? 414 : width;
    const int minHeight = d.bevel4Top + d.bevel4Height + d.panelHeight + 35;
    layout.height = height <= minHeight ? minHeight : height;
    const int panelTop = layout.height - d.frameHeight - d.panelHeight;
    layout.listWidth = layout.width - 246;
    layout.listHeight = panelTop - d.listTop - 4;
    layout.groupLeft = layout.listWidth + 10;
    layout.lineWidth = layout.groupLeft + d.groupWidth - 10;
    return layout;
}

}  // namespace velmora
