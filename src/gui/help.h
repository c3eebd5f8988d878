// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help document, opened in the program's own help window, and web links, opened with
// the desktop's browser. The opener can be replaced, so that tests see what would be opened.

#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

namespace velmora {
class UiPort;
}

namespace velmora::gui {

// The help topics of the windows; each is an anchor of the one help page.
enum class HelpTopic {
    Contents = 3,  // the help command of "&Using Velmora"
    ScanDialog = 5,
    Cleaning = 6,
    Update = 7,
    TrojanList = 8,
    Options = 9,
};

// The anchor of a topic in the help page.
QString helpAnchor(HelpTopic topic);

// The installed help page: data/help/velmora.html of the data folder that holds the
// shipped database.
std::filesystem::path defaultHelpDocument();

class HelpWindow;

class HelpViewer {
  public:
    using Opener = std::function<bool(const QUrl&)>;

    // `ui` shows what went wrong; without an opener, the help window for the document and
    // the desktop's browser (QDesktopServices) for the web.
    HelpViewer(UiPort& ui, std::filesystem::path document, Opener opener = {});
    ~HelpViewer();

    // Opens the page at the topic's anchor; a missing page or a failed start gets a message.
    void openHelp(HelpTopic topic);
    void openLink(const QUrl& url);

    const std::filesystem::path& document() const { return document_; }
    void setOpener(Opener opener) { opener_ = std::move(opener); }

  private:
    UiPort& ui_;
    std::filesystem::path document_;
    Opener opener_;
    std::unique_ptr<HelpWindow> window_;
};

}  // namespace velmora::gui
