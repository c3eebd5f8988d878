// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "dialogfixture.h"
#include "gui/trojanlistdialog.h"

namespace velmora::test {
namespace {

// Two names alike in their first 20 characters: only the whole name tells them apart.
constexpr const char* kFirstLong = "Backdoor.Subseven.Server.A";
// The quick-search field takes at most 20 characters, so typed text cannot tell these two apart;
// search() with the whole name must still reach row 4.
constexpr const char* kSecondLong = "Backdoor.Subseven.Server.Edition";

// Builds a five-row table, hands it to the program and opens a TrojanListDialog on it; list,
// display and quicksearch are the dialog's named children, looked up once for every test.
class TrojanListTest : public DialogTest {
  protected:
    TrojanListTest() {
        // The rows cover an empty modified date, a CRLF description, a lowercase "beta three" for
        // case-blind matching, and the two long names.
        add("01/02/2003", "", "Alpha One", "-");
        add("03/04/2005", "06/07/2008", "Beta Two",
            "Listens on port 31337.\r\nStarts from win.ini.");
        add("", "", "beta three", "--");
        add("", "", kFirstLong, "first");
        add("", "", kSecondLong, "second");
        // The table goes to the program before the dialog is built, because the list is filled
        // when the dialog is constructed.
        program->takeTrojanTable(table);
        dlg = std::make_unique<gui::TrojanListDialog>(*program, help);
        list = child<QListWidget>(dlg.get(), "trojanlist");
        display = child<QTextEdit>(dlg.get(), "display");
        quicksearch = child<QLineEdit>(dlg.get(), "quicksearch");
    }

    // emplace_back returns a reference to the new record, which is then filled in place.
    void add(const char* created, const char* modified, const char* name, const char* description) {
        ttrojanrec& t = table.trojan.emplace_back();
        t.created = created;
        t.modified = modified;
        t.name = name;
        t.description = description;
    }
    QStringList items() const {
        QStringList names;
        for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
        return names;
    }
    // The dialog is shown first so that visualItemRect gives a laid-out rectangle; the click goes
    // to the viewport, which receives an item view's mouse events.
    void clickRow(int row) {
        dlg->show();
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // A line break in a description becomes a new block, so each description line can be checked
    // on its own.
    QTextBlock block(int n) const { return display->document()->findBlockByNumber(n); }

    ttrojans table;
    std::unique_ptr<gui::TrojanListDialog> dlg;
    QListWidget* list = nullptr;
    QTextEdit* display = nullptr;
    QLineEdit* quicksearch = nullptr;
};

// Sorted, the two Backdoor names would come before "Beta Two"; they stay last because the list
// keeps table order.
TEST_F(TrojanListTest, TheListHoldsTheTableInOrder) {
    EXPECT_EQ(dlg->windowTitle(), "Trojan List");
    EXPECT_EQ(items(),
              (QStringList{"Alpha One", "Beta Two", "beta three", kFirstLong, kSecondLong}));
    EXPECT_TRUE(display->toPlainText().isEmpty());
    EXPECT_EQ(quicksearch->maxLength(), 20);
}

// After the click the status reads "Ready." and busy is false again.
TEST_F(TrojanListTest, AClickShowsTheGreyDateLineAndTheBlackDescription) {
    clickRow(1);
    ASSERT_EQ(display->document()->blockCount(), 3);  // the description holds a line break
    EXPECT_EQ(block(0).text(), "Created: 03/04/2005 Modified: 06/07/2008");
    const QTextCharFormat small = block(0).begin().fragment().charFormat();
    EXPECT_EQ(small.foreground().color(), QColor(Qt::gray));
    EXPECT_EQ(small.fontPointSize(), 8);
    EXPECT_EQ(block(1).text(), "Listens on port 31337.");
    EXPECT_EQ(block(2).text(), "Starts from win.ini.");
    const QTextCharFormat body = block(1).begin().fragment().charFormat();
    EXPECT_EQ(body.foreground().color(), QColor(Qt::black));
    EXPECT_EQ(body.fontPointSize(), 10);
    EXPECT_EQ(ui.status, "Ready.");
    EXPECT_FALSE(ui.busy);

    // A "-" description becomes "Description is unavailable." and an empty modified date drops the
    // Modified part; "--" is shown as it is, and an empty created date still gets its label.
    clickRow(0);
    EXPECT_EQ(display->toPlainText(), "Created: 01/02/2003\nDescription is unavailable.");
    clickRow(2);
    EXPECT_EQ(display->toPlainText(), "Created: \n--");
}

TEST_F(TrojanListTest, QuickSearchChoosesTheFirstNameThatBeginsSoAndBeepsOtherwise) {
    // "BE" matches "Beta Two" before "beta three": the match ignores case, and the first row that
    // begins so wins.
    QTest::keyClicks(quicksearch, "BE");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(display->toPlainText().startsWith("Created: 03/04/2005"));
    EXPECT_EQ(ui.beeps, 0);
    QTest::keyClicks(quicksearch, "ta th");
    EXPECT_EQ(list->currentRow(), 2);
    // Clearing the field is a change that chooses nothing and does not beep.
    quicksearch->clear();  // empty: the choice and the pane stay
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(display->toPlainText(), "Created: \n--");
    QTest::keyClicks(quicksearch, "two");  // only the beginning of a name counts
    // "t", "tw" and "two" each change the text and begin no name, giving three beeps.
    EXPECT_EQ(ui.beeps, 3);
    EXPECT_EQ(list->currentRow(), 2);
}

TEST_F(TrojanListTest, TheTrojanDbHandOverSearchesWithTheWholeName) {
    // The whole name picks row 4 even though its first 20 characters would also match row 3; only
    // those 20 reach the field, and nothing beeps.
    dlg->search(kSecondLong);
    EXPECT_EQ(list->currentRow(), 4);
    EXPECT_EQ(display->toPlainText(), "Created: \nsecond");
    EXPECT_EQ(quicksearch->text(), QString(kSecondLong).left(20));
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(TrojanListTest, HintsStartWithTheFirstMousePress) {
    // Before any mouse press on the list, quick search leaves the tooltip empty.
    QTest::keyClicks(quicksearch, "alpha");
    EXPECT_TRUE(list->toolTip().isEmpty());
    clickRow(1);
    EXPECT_EQ(list->toolTip(), "Beta Two");
    // "alphax" matches nothing; after the clear, "alpha" chooses "Alpha One" and the tooltip
    // follows.
    QTest::keyClicks(quicksearch, "x");
    quicksearch->clear();
    QTest::keyClicks(quicksearch, "alpha");
    EXPECT_EQ(list->toolTip(), "Alpha One");
}

TEST_F(TrojanListTest, AnEmptyTableBeepsAtEveryChange) {
    // A new dialog is built over the empty table; each of the three typed characters beeps.
    program->takeTrojanTable({});
    gui::TrojanListDialog empty(*program, help);
    EXPECT_EQ(child<QListWidget>(&empty, "trojanlist")->count(), 0);
    QTest::keyClicks(child<QLineEdit>(&empty, "quicksearch"), "abc");
    EXPECT_EQ(ui.beeps, 3);
}

TEST_F(TrojanListTest, TheLinkAndF1OpenThroughTheOpener) {
    // The dialog must be active for the F1 key to reach it.
    showActive(dlg.get());
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].fragment(), "trojan-list");
    QLabel* link = child<QLabel>(dlg.get(), "ProUrlLabel1");
    EXPECT_EQ(QTextDocumentFragment::fromHtml(link->text()).toPlainText(), "Go to online database");
    // Without an address the link says so plainly.
    emit link->linkActivated("#online");
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], gui::kNoOnlineDatabase);
    dlg->setOnlineDatabaseUrl("https://db.example.org/");
    emit link->linkActivated("#online");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], QUrl("https://db.example.org/"));
}

TEST_F(TrojanListTest, ThePaneStaysEmptyUntilANameIsChosenWithTheKeys) {
    // Status is cleared here so that a later "Ready." can only come from the key choice.
    showActive(dlg.get());
    ui.status.clear();
    list->setFocus();  // Qt makes a row current: nothing is chosen by that
    EXPECT_TRUE(display->toPlainText().isEmpty());
    EXPECT_TRUE(ui.status.empty());
    QTest::keyClick(list, Qt::Key_Space);  // the current row, chosen
    EXPECT_EQ(display->toPlainText(), "Created: 01/02/2003\nDescription is unavailable.");
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(display->toPlainText().startsWith("Created: 03/04/2005"));
    EXPECT_EQ(ui.status, "Ready.");
}

TEST_F(TrojanListTest, TheBrowserKeepsItsPlaceOnly) {
    // The key under the current user where the trojan list keeps its place.
    const std::string key = "\\Software\\Kestrova Development\\Velmora\\tlist";
    // The fixture's dialog is destroyed so that only the one from runTrojanList is open.
    dlg.reset();
    for (const QPoint at : {QPoint(40, 50), QPoint(90, 60)}) {
        QPoint openedAt;
        // The handler runs when the modal "tlist" opens: it records where the dialog opened, moves
        // it and closes it.
        onModal("tlist", [&](QWidget* tlist) {
            openedAt = tlist->pos();
            tlist->move(at);
            child<QPushButton>(tlist, "closebtn")->click();
        });
        gui::runTrojanList(*program, help, nullptr);
        // On the second pass the dialog must open where the first pass left it.
        if (at == QPoint(90, 60)) {
            EXPECT_EQ(openedAt, QPoint(40, 50));  // where it was left
        }
        EXPECT_EQ(registry.readString(platform::RegRoot::CurrentUser, key, "Left").value_or(""),
                  std::to_string(at.x()));
        EXPECT_EQ(registry.readString(platform::RegRoot::CurrentUser, key, "Top").value_or(""),
                  std::to_string(at.y()));
    }
    // Only Left and Top are stored; size and window state are not.
    EXPECT_FALSE(registry.readString(platform::RegRoot::CurrentUser, key, "Width"));
    EXPECT_FALSE(registry.readString(platform::RegRoot::CurrentUser, key, "WindowState"));
}

TEST_F(TrojanListTest, CloseAndEscapeCloseWithOk) {
    dlg->show();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The result is reset between the two ways of closing, so the second check cannot pass on the
    // first one's leftover.
    dlg->setResult(QDialog::Rejected);
    dlg->show();
    child<QPushButton>(dlg.get(), "closebtn")->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace velmora::test
