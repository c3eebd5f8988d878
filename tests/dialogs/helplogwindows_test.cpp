// SPDX-License-Identifier: GPL-3.0-or-later
// The help window (the help document inside the program) and the log window.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <fstream>

#include "dialogfixture.h"
#include "gui/helpwindow.h"
#include "gui/logwindow.h"

namespace velmora::test {
namespace {

class HelpWindowTest : public DialogTest {
  protected:
    // Uses the viewer's own document path, so the browser's source can be compared with it once
    // fragments are removed.
    QUrl page(const char* anchor) const {
        QUrl url = QUrl::fromLocalFile(QFile::decodeName(help.document().c_str()));
        url.setFragment(anchor);
        return url;
    }
};

TEST_F(HelpWindowTest, ShowsTheTopicGoesBackAndForwardAndFinds) {
    std::vector<QUrl> outside;
    // The callback stands in for the desktop's browser and records every address that leaves the
    // help window.
    gui::HelpWindow window([&](const QUrl& url) {
        outside.push_back(url);
        return true;
    });
    // showPage both shows the window and scrolls to the anchor, as the scroll bar check below
    // shows.
    window.showPage(page("options"));
    auto* browser = child<QTextBrowser>(&window, "browser");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(browser->source().adjusted(QUrl::RemoveFragment),
              page("").adjusted(QUrl::RemoveFragment));
    EXPECT_TRUE(browser->toPlainText().contains("Options"));
    // The options section is scrolled to: the top of the document is out of view.
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);

    auto* back = child<QToolButton>(&window, "backbtn");
    // Back stays disabled until a second page has been visited; going back then enables forward.
    EXPECT_FALSE(back->isEnabled());
    browser->setSource(page("cleaning"));
    EXPECT_TRUE(back->isEnabled());
    back->click();
    EXPECT_TRUE(child<QToolButton>(&window, "forwardbtn")->isEnabled());

    child<QLineEdit>(&window, "findedit")->setText("trojan");
    // findNext selects the next match and reports whether there was one; the selection is lowered
    // because the document may write the word with capitals.
    EXPECT_TRUE(window.findNext());
    EXPECT_EQ(browser->textCursor().selectedText().toLower(), "trojan");
    child<QLineEdit>(&window, "findedit")->setText("no such words here at all");
    EXPECT_FALSE(window.findNext());

    // A web address leaves the document for the desktop's browser.
    emit browser->anchorClicked(QUrl("https://example.org/"));
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0], QUrl("https://example.org/"));
}

// A viewer built without an opener shows the document in its own top-level window named
// "helpwindow".
TEST_F(HelpWindowTest, TheViewerOpensTheDocumentInTheHelpWindow) {
    gui::HelpViewer own(ui, help.document());
    own.openHelp(gui::HelpTopic::TrojanList);
    QWidget* shown = nullptr;
    // Every visible top-level widget with that name is checked, and the last one found is used.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "helpwindow" && top->isVisible()) shown = top;
    }
    ASSERT_NE(shown, nullptr);
    // At the topic, not at the top.
    EXPECT_GT(child<QTextBrowser>(shown, "browser")->verticalScrollBar()->value(), 0);
    shown->close();
    EXPECT_TRUE(ui.messages.empty());
}

class LogWindowTest : public DialogTest {};

TEST_F(LogWindowTest, OpensAtTheEndFollowsNewLinesFindsAndCopies) {
    const auto file = env.base() / "log.txt";
    {
        std::ofstream out(file);
        // Sixty lines ended by CR LF must show as exactly 60 blocks.
        for (int i = 1; i <= 60; ++i) out << "line " << i << "\r\n";
    }
    gui::LogWindow window(file);
    window.show();
    auto* text = child<QPlainTextEdit>(&window, "logtext");
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->blockCount(), 60);
    QScrollBar* bar = text->verticalScrollBar();
    // The window opens scrolled to the end.
    EXPECT_EQ(bar->value(), bar->maximum());

    {
        std::ofstream out(file, std::ios::app);
        out << "line 61\r\nline 62\r\nhalf a li";  // the half line waits for its end
    }
    // follow reads what was appended and reports true when there was something; only the two
    // finished lines are added, and the view stays at the end.
    EXPECT_TRUE(window.follow());
    EXPECT_EQ(text->blockCount(), 62);
    EXPECT_EQ(text->document()->lastBlock().text(), "line 62");
    EXPECT_EQ(bar->value(), bar->maximum());

    child<QLineEdit>(&window, "findedit")->setText("line 7");
    EXPECT_TRUE(window.findNext());
    // The selection is exactly the searched text, which the copy button then puts on the
    // clipboard.
    EXPECT_EQ(text->textCursor().selectedText(), "line 7");
    child<QPushButton>(&window, "copybtn")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "line 7");
}

}  // namespace
}  // namespace velmora::test
