// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>

#include "dialogfixture.h"

namespace velmora::test {
namespace {

using gui::HelpTopic;

// Adds nothing to the dialog fixture; the name only groups these tests.
class HelpTest : public DialogTest {};

// For each topic the opener must get the shipped document's own path as a local file with the
// topic's anchor as fragment, and the page must hold an element with that id.
TEST_F(HelpTest, EveryTopicOpensItsAnchorOfTheShippedPage) {
    const QString page = QString::fromUtf8(readHostFile(help.document()));
    for (HelpTopic topic : {HelpTopic::Contents, HelpTopic::ScanDialog, HelpTopic::Cleaning,
                            HelpTopic::Update, HelpTopic::TrojanList, HelpTopic::Options}) {
        help.openHelp(topic);
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().toLocalFile(), QFile::decodeName(help.document().c_str()));
        const QString anchor = gui::helpAnchor(topic);
        EXPECT_EQ(opened.back().fragment(), anchor);
        EXPECT_TRUE(page.contains("id=\"" + anchor + "\"")) << anchor.toStdString();
    }
    // Every open succeeded, so nothing was shown to the user.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(HelpTest, AMissingDocumentOrBrowserGetsAMessage) {
    gui::HelpViewer missing(ui, env.base() / "nohelp.html", [this](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // With the document absent the opener is never called, and the message names the missing file.
    missing.openHelp(HelpTopic::Options);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("nohelp.html"), std::string::npos);

    // An opener that fails also gets a message, naming the document with the topic's anchor.
    help.setOpener([](const QUrl&) { return false; });
    help.openHelp(HelpTopic::Options);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[1].find("velmora.html#options"), std::string::npos);
}

}  // namespace
}  // namespace velmora::test
