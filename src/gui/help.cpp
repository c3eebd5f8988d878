// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/help.h"

#include <QDesktopServices>
#include <QFile>

#include "app/session.h"
#include "gui/helpwindow.h"
#include "ui/uiport.h"

namespace velmora::gui {

namespace fs = std::filesystem;

// Contents, and any value outside the enumeration, fall through the switch to "contents".
QString helpAnchor(HelpTopic topic) {
    switch (topic) {
        case HelpTopic::ScanDialog:
            return QStringLiteral("scan-dialog");
        case HelpTopic::Cleaning:
            return QStringLiteral("cleaning");
        case HelpTopic::Update:
            return QStringLiteral("update");
        case HelpTopic::TrojanList:
            return QStringLiteral("trojan-list");
        case HelpTopic::Options:
            return QStringLiteral("options");
        case HelpTopic::Contents:
            break;
    }
    return QStringLiteral("contents");
}

fs::path defaultHelpDocument() {
    std::error_code ec;
    // On failure the error_code form leaves `programFile` empty instead of throwing, so a missing
    // /proc still reaches the fallback below.
    const fs::path programFile = fs::canonical("/proc/self/exe", ec);
    const auto data = findDataFolder(programFile);
    // When findDataFolder gives no folder, the built-in VELMORA_DEFAULT_DATA_DIR is used.
    return (data ? *data : fs::path(VELMORA_DEFAULT_DATA_DIR)) / "help" / "velmora.html";
}

HelpViewer::HelpViewer(UiPort& ui, fs::path document, Opener opener)
    : ui_(ui), document_(std::move(document)), opener_(std::move(opener)) {
    // The default opener captures `this`, so it must not outlive the viewer. Web addresses go to
    // the desktop's browser. The first local page creates the help window, and later pages reuse
    // the one kept in `window_`.
    if (!opener_) {
        opener_ = [this](const QUrl& url) {
            if (!url.isLocalFile()) return QDesktopServices::openUrl(url);
            if (!window_) {
                window_ = std::make_unique<HelpWindow>(
                    [](const QUrl& out) { return QDesktopServices::openUrl(out); });
            }
            window_->showPage(url);
            return true;
        };
    }
}

HelpViewer::~HelpViewer() = default;

void HelpViewer::openHelp(HelpTopic topic) {
    std::error_code ec;
    // The error_code form keeps an unreadable path from throwing, so a missing file and an
    // unreadable one get the same message.
    if (!fs::is_regular_file(document_, ec)) {
        ui_.information("The help document " + document_.string() +
                        " is missing. Reinstall Velmora to get it back.");
        return;
    }
    // decodeName turns the path's local 8-bit bytes into a QString the way Qt reads file names.
    // The fragment is then set to the topic's anchor.
    QUrl url = QUrl::fromLocalFile(QFile::decodeName(document_.c_str()));
    url.setFragment(helpAnchor(topic));
    openLink(url);
}

void HelpViewer::openLink(const QUrl& url) {
    // A false result, from the default opener or from one set with setOpener, becomes a message
    // naming the address.
    if (!opener_(url)) {
        ui_.information("No web browser could be started for " +
                        url.toDisplayString().toStdString() + ".");
    }
}

}  // namespace velmora::gui
