// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "dialogfixture.h"
#include "gui/addignore.h"
#include "gui/editignore.h"
#include "settings/optionsdlgmodel.h"

namespace velmora::test {
namespace {

class IgnoreEditorTest : public DialogTest {
  protected:
    // Two entries to start with, so appends land from index 2 on and an edit of index 1 replaces
    // "*.doc".
    IgnoreEditorTest() { model.ignorelist = {"*.txt", "*.doc"}; }
    // Types the entry in the editor and presses its OK; true when the editor closed.
    bool enter(gui::IgnoreEditor& editor, const QString& text) {
        editor.show();
        // Selecting first makes the typed text replace whatever the editor shows, such as the line
        // an edit dialog opens with.
        editor.entry()->selectAll();
        QTest::keyClicks(editor.entry(), text);
        QTest::keyClick(editor.entry(), Qt::Key_Return);  // OK is the default button
        // Being hidden is not enough: a rejected dialog is hidden too.
        return !editor.isVisible() && editor.result() == QDialog::Accepted;
    }

    OptionsDlgModel model;
};

TEST_F(IgnoreEditorTest, AddAppendsAsTypedAndRefusesTheWildcards) {
    // Each wildcard is refused with kSillyIgnore, yet the dialog still closes and the list gets no
    // new entry.
    for (const char* silly : {"*", "*.*"}) {
        gui::AddIgnoreDialog add(*program, model, help);
        EXPECT_EQ(add.windowTitle(), "Add file type");
        EXPECT_TRUE(enter(add, silly)) << "the dialog closes";
    }
    EXPECT_EQ(ui.messages, (std::vector<std::string>{kSillyIgnore, kSillyIgnore}));
    // An empty entry and a duplicate of an existing one are both appended as typed.
    for (const char* fine : {"*.txt", ""}) {
        gui::AddIgnoreDialog add(*program, model, help);
        EXPECT_TRUE(enter(add, fine));
    }
    EXPECT_EQ(model.ignorelist, (std::vector<std::string>{"*.txt", "*.doc", "*.txt", ""}));
}

TEST_F(IgnoreEditorTest, AnEntryThatHidesScannedFilesIsAddedOnlyWhenTheUserAgrees) {
    // Each entry is asked about twice: no keeps the dialog open with nothing added, yes adds it,
    // so three entries give six questions.
    for (const char* entry : {"c:", "\\", "*.exe"}) {
        ui.answer = false;
        gui::AddIgnoreDialog add(*program, model, help);
        EXPECT_FALSE(enter(add, entry)) << "stays open to be amended: " << entry;
        ui.answer = true;
        EXPECT_TRUE(enter(add, entry)) << entry;
    }
    ASSERT_EQ(ui.questions.size(), 6u);
    EXPECT_EQ(ui.questions[0],
              "With \"c:\" in the list, Velmora never scans any file on drive C:. Add it anyway?");
    EXPECT_EQ(model.ignorelist, (std::vector<std::string>{"*.txt", "*.doc", "c:", "\\", "*.exe"}));
}

TEST_F(IgnoreEditorTest, EditReplacesTheSelectedLine) {
    // itemindex chooses the line the edit dialog opens with and replaces.
    model.itemindex = 1;
    {
        gui::EditIgnoreDialog edit(*program, model, help);
        EXPECT_EQ(edit.windowTitle(), "Edit file type");
        EXPECT_EQ(edit.entry()->text(), "*.doc");
        // A wildcard gets the same message here as in the add dialog.
        EXPECT_TRUE(enter(edit, "*.*"));
    }
    EXPECT_EQ(ui.messages, std::vector<std::string>{kSillyIgnore});
    ui.answer = false;
    {
        gui::EditIgnoreDialog edit(*program, model, help);
        // Answering no keeps the same editor open, so the next entry is typed into it and
        // accepted.
        EXPECT_FALSE(enter(edit, "c:\\windows\\"));
        EXPECT_TRUE(enter(edit, "*.rtf"));
    }
    EXPECT_EQ(model.ignorelist, (std::vector<std::string>{"*.txt", "*.rtf"}));
}

TEST_F(IgnoreEditorTest, CloseAndEscapeChangeNothing) {
    gui::AddIgnoreDialog add(*program, model, help);
    add.show();
    QTest::keyClicks(add.entry(), "*.log");
    // Escape rejects the dialog; the close button on the second one adds nothing either, leaving
    // the two starting entries.
    QTest::keyClick(&add, Qt::Key_Escape);
    EXPECT_EQ(add.result(), QDialog::Rejected);
    gui::AddIgnoreDialog again(*program, model, help);
    again.show();
    QTest::keyClicks(again.entry(), "*.log");
    child<QPushButton>(&again, "closebtn")->click();
    EXPECT_EQ(model.ignorelist.size(), 2u);
}

TEST_F(IgnoreEditorTest, TheChosenFileBecomesItsWindowsPath) {
    // The mapped host folder stands for drive D:, so a host path chosen under it comes back as a
    // Windows path.
    const auto drive = env.mapDrive('d');
    writeHostFile(drive / "Tools" / "setup.exe", "MZ");
    gui::AddIgnoreDialog add(*program, model, help);
    // The file chooser is the modal named "addignoredlg"; it is driven from the timer because
    // SpeedButton1Click blocks in its exec.
    onModal("addignoredlg", [&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(chooser);
        chooser->selectFile(QString::fromStdString((drive / "Tools" / "setup.exe").string()));
        static_cast<QDialog*>(chooser)->accept();
    });
    add.SpeedButton1Click();
    EXPECT_EQ(add.entry()->text(), "D:\\Tools\\setup.exe");
    // A whole path names its extension too: every .exe would go unscanned.
    ui.answer = false;
    // With the answer no, OK asks exactly one question, and it names the extension.
    child<QPushButton>(&add, "okbtn")->click();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find("files of type \".exe\""), std::string::npos);
}

}  // namespace
}  // namespace velmora::test
