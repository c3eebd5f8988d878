// SPDX-License-Identifier: GPL-3.0-or-later
// The windows driven as a person drives them: widgets found by their object names, message
// boxes answered ahead, modal dialogs worked from a timer.

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "clean/cleanjournal.h"
#include "gui/detailsdialog.h"
#include "gui/help.h"
#include "gui/restorewindow.h"
#include "gui/scandialog.h"
#include "gui/statuslight.h"
#include "guifixture.h"
#include "support/cleanfixture.h"

namespace velmora::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The lines that name each trojan's first cleaner record: the order the files were scanned.
std::vector<std::string> recordLines(const std::vector<std::string>& lines) {
    // Keeps only lines that start with the prefix (rfind at position 0 is a starts-with test) and
    // drops its 32 characters, so "Constructing Cleaner Record for Two which was found in
    // D:\2.exe" becomes "Two which was found in D:\2.exe".
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        if (line.rfind("Constructing Cleaner Record for ", 0) == 0)
            result.push_back(line.substr(32));
    }
    return result;
}

// The texts of a list's items from top to bottom, so a whole list can be compared with one
// QStringList.
QStringList rows(const QListWidget* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i) result << list->item(i)->text();
    return result;
}

class WindowsTest : public GuiTest {
  protected:
    // Two trojans on drive D:.
    std::filesystem::path twoTrojans() {
        // Database order is Beta before alpha, while the scan dialog shows alpha first, so the
        // found list's order can be told apart from the database's order.
        installDatabase({{"Beta", {fingerprintOf("beta")}, {"1,x"}},
                         {"alpha", {fingerprintOf("alpha")}, {"1,x"}}});
        const auto d = env.mapDrive('d');
        writeHostFile(d / "a.exe", "alpha");
        writeHostFile(d / "b.exe", "beta");
        // Returns the host folder behind D:, so tests can check which files a clean removed.
        return d;
    }
};

TEST_F(WindowsTest, AScanFromTickToExit) {
    const auto d = twoTrojans();
    gui::MainWindow& w = start();
    ASSERT_TRUE(w.isVisible());
    // The caption says which environment is open.
    EXPECT_EQ(w.windowTitle().toStdString(),
              "Velmora 3.1 BUILD 3138 - Prefix: " + env.root().string());
    auto* list = find<QListWidget>(&w, "drivescanlist");
    // C: is already mapped by the environment; D: is the drive twoTrojans added.
    ASSERT_EQ(list->count(), 2);  // C: and D:
    EXPECT_TRUE(list->item(1)->text().startsWith("D:\\ "));

    find<QCheckBox>(&w, "scannormal")->click();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // By hand: C: unticked again, D: stays.
    list->setCurrentRow(0);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);

    // The click returns only once the scan has finished, so the dialog already reads "Scan
    // completed." and its button reads Close.
    find<QToolButton>(&w, "Collectfiledata1Btn")->click();
    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Scan");
    EXPECT_FALSE(find<QWidget>(&w, "ToolBar")->isEnabled());  // until the dialog closes
    EXPECT_TRUE(find<QWidget>(&w, "readyled")->isEnabled());
    auto* found = find<QListWidget>(dialog, "trojansfoundlist");
    EXPECT_EQ(rows(found), (QStringList{"alpha", "Beta"}));  // the model's order
    EXPECT_EQ(find<QPushButton>(dialog, "CancelBtn")->text(), "&Close");
    EXPECT_EQ(find<QLabel>(dialog, "scanfileinfo")->text(), "Scan completed.");
    auto* cleanbtn = find<QPushButton>(dialog, "cleanbtn");
    auto* cleanallbtn = find<QPushButton>(dialog, "cleanallbtn");
    auto* detailsbtn = find<QPushButton>(dialog, "detailsbtn");
    // Clean needs a chosen line, while Clean All and Details are enabled as soon as trojans have
    // been found.
    EXPECT_FALSE(cleanbtn->isEnabled());
    EXPECT_TRUE(cleanallbtn->isEnabled() && detailsbtn->isEnabled());
    EXPECT_THAT(find<QLabel>(&w, "statustext")->text().toStdString(),
                HasSubstr("files scanned in"));

    found->setCurrentRow(1);  // Beta
    EXPECT_TRUE(cleanbtn->isEnabled());
    cleanbtn->click();
    EXPECT_FALSE(std::filesystem::exists(d / "b.exe"));
    // After a clean both clean buttons go off; choosing a line again (row 0 below) is what turns
    // them back on.
    EXPECT_FALSE(cleanbtn->isEnabled() || cleanallbtn->isEnabled());

    QString details;
    // The details dialog runs modal, so the click below blocks; this zero timer fires inside that
    // modal loop, reads the text and closes the dialog, and only then does the click return; an
    // ASSERT here leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<gui::Tdetails*>(QApplication::activeModalWidget());
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->windowTitle(), "Details");
        details = find<QPlainTextEdit>(open, "Memo1")->toPlainText();
        find<QPushButton>(open, "closebtn")->click();
    });
    detailsbtn->click();
    // A cleaned trojan's item line reads " * Cleaned", while one not yet cleaned still lists its
    // file under its drive-letter path.
    EXPECT_THAT(details.toStdString(), HasSubstr("Beta\n * Cleaned\n"));
    EXPECT_THAT(details.toStdString(), HasSubstr("alpha\n * D:\\a.exe\n"));

    // Clean All meets the cleaned Beta: its box is answered ahead.
    found->setCurrentRow(0);
    // The answer is queued before the click because the message box opens inside it; ui.boxes
    // records the text of every box shown.
    ui.setNextAnswer(QMessageBox::Ok);
    cleanallbtn->click();
    EXPECT_THAT(ui.boxes, Contains("This trojan has already been cleaned."));
    EXPECT_FALSE(std::filesystem::exists(d / "a.exe"));
    EXPECT_FALSE(cleanbtn->isEnabled() || cleanallbtn->isEnabled() || detailsbtn->isEnabled());

    // QPointer turns null once the dialog is deleted, and that deletion happens only after
    // settle() lets the pending events run; the raw dialog pointer must not be used after that.
    QPointer<gui::ScanDialog> gone(dialog);
    find<QPushButton>(dialog, "CancelBtn")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(find<QWidget>(&w, "ToolBar")->isEnabled());
    settle();
    EXPECT_TRUE(gone.isNull());

    find<QToolButton>(&w, "Exit1Btn")->click();
    EXPECT_TRUE(ui.ended());
    EXPECT_EQ(ui.exitCode(), 0);
    // Exit ends the run with code 0 and writes the session's closing line last in the log.
    EXPECT_EQ(logLines().back(), "*** End Session ***");
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowsTest, ADropOfThreeFilesScansThemLastFirst) {
    installDatabase({{"One", {fingerprintOf("one")}},
                     {"Two", {fingerprintOf("two")}},
                     {"Three", {fingerprintOf("three")}}});
    const auto d = env.mapDrive('d');
    writeHostFile(d / "1.exe", "one");
    writeHostFile(d / "2.exe", "two");
    writeHostFile(d / "3.exe", "three");
    gui::MainWindow& w = start();

    QMimeData mime;
    // Three files on D: and one under the environment's base that no drive reaches; that last one
    // is answered by the queued message box.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((d / "1.exe").string())),
                  QUrl::fromLocalFile(QString::fromStdString((d / "2.exe").string())),
                  QUrl::fromLocalFile(QString::fromStdString((d / "3.exe").string())),
                  QUrl::fromLocalFile(QString::fromStdString((env.base() / "x.exe").string()))});
    ui.setNextAnswer(QMessageBox::Ok);  // the name no drive reaches
    // The window must accept the drag enter for the drop that follows to be taken; sendEvent
    // delivers both events at once, so the scan has run by the next line.
    QDragEnterEvent enter(QPoint(50, 150), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 150), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);

    EXPECT_THAT(ui.boxes, ElementsAre(HasSubstr((env.base() / "x.exe").string())));
    // The files are scanned last first, 3 then 2 then 1.
    EXPECT_THAT(recordLines(logLines()), ElementsAre("Three which was found in D:\\3.exe",
                                                     "Two which was found in D:\\2.exe",
                                                     "One which was found in D:\\1.exe"));
    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    ASSERT_NE(dialog, nullptr);
    // The found list still comes out as One, Three, Two, which is neither the order of the drop
    // nor the order of the scan.
    EXPECT_EQ(rows(find<QListWidget>(dialog, "trojansfoundlist")),
              (QStringList{"One", "Three", "Two"}));

    // Esc is the Close button.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());

    // A drop that is not of this machine's files is not taken.
    QMimeData web;
    // A web URL names no local file, so the drag enter is refused.
    web.setUrls({QUrl("https://example.org/a.exe")});
    QDragEnterEvent webEnter(QPoint(50, 150), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &webEnter);
    EXPECT_FALSE(webEnter.isAccepted());
}

TEST_F(WindowsTest, ClosingDuringAScanStopsItAndClosesAfterIt) {
    twoTrojans();
    gui::MainWindow& w = start();
    find<QCheckBox>(&w, "scannormal")->click();
    // The close arrives while the scan lets messages through.
    QTimer::singleShot(0, &w, [&] {
        w.close();
        EXPECT_TRUE(program->engine().cancelled());
        EXPECT_FALSE(ui.ended());
    });
    find<QToolButton>(&w, "Collectfiledata1Btn")->click();
    EXPECT_TRUE(ui.ended());
    const std::vector<std::string> lines = logLines();
    EXPECT_THAT(lines, Contains("Scan Complete"));
    // The cancel took effect before drive D was reached, yet the scan still logs its completion
    // and the session its end.
    EXPECT_THAT(lines, ::testing::Not(Contains("Scanning Drive D")));
    EXPECT_EQ(lines.back(), "*** End Session ***");
}

TEST_F(WindowsTest, PlacementsAreRestoredOnTheScreenAndStored) {
    const std::string key = "\\Software\\Kestrova Development\\Velmora\\";
    const auto put = [&](const char* form, const char* name, const char* value) {
        // Writes a string value under the program's per-user key, in the subkey named after the
        // form.
        env.setRegistryString(platform::RegRoot::CurrentUser, key + form, name, value);
    };
    // Left 5000 lies beyond the screen and Top -50 above it: the size is kept at 500 by 400, x is
    // clamped so the window's right edge meets the screen's (on a screen spanning 0 to 1919 that
    // is x 1420), y is clamped to the top, and the stored WindowState 2 does not maximize the
    // window.
    put("velmoraform", "Left", "5000");
    put("velmoraform", "Top", "-50");
    put("velmoraform", "Width", "500");
    put("velmoraform", "Height", "400");
    put("velmoraform", "WindowState", "2");
    put("scandlg", "Left", "30");
    put("scandlg", "Top", "40");
    twoTrojans();
    gui::MainWindow& w = start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w.size(), QSize(500, 400));
    EXPECT_EQ(w.pos(), QPoint(screen.right() + 1 - 500, screen.top()));
    EXPECT_FALSE(w.isMaximized());

    find<QCheckBox>(&w, "scannormal")->click();
    find<QToolButton>(&w, "Collectfiledata1Btn")->click();
    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    ASSERT_NE(dialog, nullptr);
    // A stored place inside the screen comes back unchanged.
    EXPECT_EQ(dialog->pos(), QPoint(30, 40));
    // The place the dialog has when it is closed is the one stored, so 60 and 70 are read back
    // later.
    dialog->move(60, 70);
    find<QPushButton>(dialog, "CancelBtn")->click();
    settle();

    w.move(120, 130);
    // Closing the main window stores its own place and size; WindowState is stored as 0 because
    // the window is not maximized at that point.
    w.close();
    const auto stored = [&](const char* form, const char* name) {
        return registry.readString(platform::RegRoot::CurrentUser, key + form, name)
            .value_or("(none)");
    };
    EXPECT_EQ(stored("scandlg", "Left"), "60");
    EXPECT_EQ(stored("scandlg", "Top"), "70");
    EXPECT_EQ(stored("velmoraform", "Left"), "120");
    EXPECT_EQ(stored("velmoraform", "Top"), "130");
    EXPECT_EQ(stored("velmoraform", "Width"), "500");
    EXPECT_EQ(stored("velmoraform", "WindowState"), "0");
}

TEST_F(WindowsTest, AStoredSizeLargerThanTheScreenShrinksToIt) {
    // As stored at a smaller scale factor: the window must not hide its status bar below
    // the screen's edge.
    const std::string key = "\\Software\\Kestrova Development\\Velmora\\velmoraform";
    env.setRegistryString(platform::RegRoot::CurrentUser, key, "Width", "5000");
    env.setRegistryString(platform::RegRoot::CurrentUser, key, "Height", "4000");
    installDatabase({});
    gui::MainWindow& w = start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A stored 5000 by 4000 is cut down to exactly the size of the screen's available area.
    EXPECT_EQ(w.size(), screen.size());
}

TEST_F(WindowsTest, TheLayoutFollowsTheWindowDownToItsMinimum) {
    installDatabase({});
    gui::MainWindow& w = start();
    QWidget* client = find<QWidget>(&w, "client");
    auto* list = find<QListWidget>(&w, "drivescanlist");
    auto* group = find<QGroupBox>(&w, "GroupBox1");
    auto* info = find<QLabel>(&w, "databaseinfo");
    // Grows the window by 200 by 100 from the size it opens at; the client area then measures 606
    // by 382, so it opened at 406 by 282, the same size a resize far below the minimum yields
    // further down.
    w.resize(w.width() + 200, w.height() + 100);
    settle();
    ASSERT_EQ(client->size(), QSize(606, 382));
    // The layout traced at this size: list width 606 + 8 - 246 = 368; the group box starts 10 past
    // it at 378; the info label ends 10 short of the group's right edge; Panel1 is an 18-pixel
    // strip across the bottom at y 364; and the list height is 382 - 18 - 101 - 4 = 259.
    EXPECT_EQ(list->width(), 606 + 8 - 246);
    EXPECT_EQ(group->x(), list->width() + 10);
    EXPECT_EQ(info->width(), group->x() + group->width() - 10);
    EXPECT_EQ(find<QFrame>(&w, "Panel1")->geometry(), QRect(0, 382 - 18, 606, 18));
    EXPECT_EQ(list->height(), 382 - 18 - 101 - 4);
    // Asking for 100 by 100 stops at the minimum client size.
    w.resize(100, 100);
    settle();
    EXPECT_EQ(client->size(), QSize(406, 282));
}

TEST_F(WindowsTest, StatusLightsAndClipboardCopies) {
    installDatabase({});
    gui::MainWindow& w = start();
    auto* ready = find<gui::TLED>(&w, "readyled");
    auto* busy = find<gui::TLED>(&w, "busyled");
    EXPECT_TRUE(ready->Lit() && !busy->Lit());
    EXPECT_EQ(ready->Color(), gui::TLED::lcGreen);
    EXPECT_EQ(busy->Color(), gui::TLED::lcRed);
    // The busy flag lights the red lamp and puts out the green one, and the text goes to the
    // status label.
    program->mainCommands().setstatus(true, "Scanning...");
    EXPECT_TRUE(busy->Lit() && !ready->Lit());
    EXPECT_EQ(find<QLabel>(&w, "statustext")->text(), "Scanning...");

    find<QAction>(&w, "Copy1")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Scanning...");
    // Copy2 copies the database info, two spaces, "Prefix: " and the environment root.
    find<QAction>(&w, "Copy2")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              program->databaseInfo() + "  Prefix: " + env.root().string());

    // F1 without a help document says so.
    ui.setNextAnswer(QMessageBox::Ok);
    find<QAction>(&w, "UsingVelmora1")->trigger();
    EXPECT_THAT(ui.boxes, ElementsAre("The help document is not installed."));
}

TEST_F(WindowsTest, DriveRowsTickFromTheKeyboard) {
    twoTrojans();
    gui::MainWindow& w = start();
    auto* list = find<QListWidget>(&w, "drivescanlist");
    list->setFocus();
    list->setCurrentRow(0);
    // Down only moves the current row; Space ticks it, Return unticks it and Enter ticks it again,
    // each acting on row 1 alone, so C: stays unticked and only D is ticked.
    QTest::keyClick(list, Qt::Key_Down);  // moving ticks nothing
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(program->mainCommands().tickedDrives(), "D");
}

TEST_F(WindowsTest, TheScanDialogIsFixedAndHasItsHelpTopic) {
    const std::string key = "\\Software\\Kestrova Development\\Velmora\\scandlg";
    // A stored size is written before start so the test can show that the dialog ignores it.
    env.setRegistryString(platform::RegRoot::CurrentUser, key, "Width", "900");
    env.setRegistryString(platform::RegRoot::CurrentUser, key, "Height", "700");
    std::vector<gui::HelpTopic> topics;
    // Records each topic the program asks to show; returning true reports the help as shown.
    hooks.help = [&](gui::HelpTopic topic) {
        topics.push_back(topic);
        return true;
    };
    twoTrojans();
    gui::MainWindow& w = start();
    find<QCheckBox>(&w, "scannormal")->click();
    find<QToolButton>(&w, "Collectfiledata1Btn")->click();
    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    ASSERT_NE(dialog, nullptr);
    // A stored odd size does not come back, and no drag can give one.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_LT(dialog->width(), 900);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);

    // F1 opens the dialog's topic while its scan keeps the main window disabled.
    w.refresh();
    // The key goes to the active window, so the test waits until the dialog really is active
    // before pressing F1.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_F1);
    EXPECT_THAT(topics, ElementsAre(gui::HelpTopic::ScanDialog));
    // Once it is closed, the main window's F1 opens the contents.
    find<QPushButton>(dialog, "CancelBtn")->click();
    settle();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // After the dialog has closed and gone, F1 in the main window asks for the contents.
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_THAT(topics, ElementsAre(gui::HelpTopic::ScanDialog, gui::HelpTopic::Contents));
}

TEST_F(WindowsTest, AClickOnTheChosenLineRechecksTheCleanButtons) {
    twoTrojans();
    gui::MainWindow& w = start();
    find<QCheckBox>(&w, "scannormal")->click();
    find<QToolButton>(&w, "Collectfiledata1Btn")->click();
    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    auto* found = find<QListWidget>(dialog, "trojansfoundlist");
    auto* cleanbtn = find<QPushButton>(dialog, "cleanbtn");
    found->setCurrentRow(1);
    ASSERT_TRUE(cleanbtn->isEnabled());
    // The buttons went off (a clean that could not be done); the same line clicked again
    // asks once more.
    Tscandlg& model = *program->scanCommands().scandlg;
    model.cleanbtnEnabled = model.cleanallbtnEnabled = false;
    dialog->refresh();
    ASSERT_FALSE(cleanbtn->isEnabled());
    const QRect line = found->visualItemRect(found->item(1));
    // A real mouse click on the line that is already current: the row does not change, yet the
    // click makes the dialog work out its clean buttons again.
    QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_EQ(found->currentRow(), 1);
    EXPECT_TRUE(cleanbtn->isEnabled());
    EXPECT_TRUE(find<QPushButton>(dialog, "cleanallbtn")->isEnabled());
}

TEST_F(WindowsTest, EndingWithADropScanOpenStoresItsPlaceAndOptionsSaysWhy) {
    installDatabase({{"One", {fingerprintOf("one")}}});
    const auto d = env.mapDrive('d');
    // Enough files that the scan lets messages through (it does so every tenth file).
    for (int i = 0; i < 12; ++i) writeHostFile(d / "drop" / (std::to_string(i) + ".exe"), "MZ");
    writeHostFile(d / "drop" / "1.exe", "one");
    bool optionsOpened = false;
    // The options dialog as the command runs it (runOptionsDialog), without its window.
    hooks.options = [&](QWidget*) {
        program->mainCommands().Options1Click([&] { return optionsOpened = true; });
    };
    gui::MainWindow& w = start();

    // While the dropped file is scanned the window stays enabled: Options is refused aloud.
    ui.setNextAnswer(QMessageBox::Ok);
    // The timer fires while the drop scan lets messages through, so Options is asked for mid-scan
    // with the window still enabled.
    QTimer::singleShot(0, &w, [&] { find<QAction>(&w, "Options1")->trigger(); });
    // The whole folder is scanned inside this call.
    w.mdDropFilesFilesDroped({d / "drop"});
    EXPECT_FALSE(optionsOpened);
    EXPECT_THAT(ui.boxes,
                ElementsAre("The options cannot be changed while a scan or a clean runs."));

    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // The figures of a scan shorter than a second.
    EXPECT_EQ(find<QLabel>(dialog, "filesscanned")->text(), "12");  // not 1 for the folder
    EXPECT_EQ(find<QLabel>(dialog, "trojansfound")->text(), "1");
    EXPECT_NE(find<QLabel>(dialog, "elapsedtime")->text().trimmed(), "");
    dialog->move(70, 80);
    // Exit with the dialog still open still stores the dialog's place, read back below.
    find<QToolButton>(&w, "Exit1Btn")->click();
    EXPECT_TRUE(ui.ended());
    const std::string key = "\\Software\\Kestrova Development\\Velmora\\scandlg";
    EXPECT_EQ(registry.readString(platform::RegRoot::CurrentUser, key, "Left").value_or(""), "70");
    EXPECT_EQ(registry.readString(platform::RegRoot::CurrentUser, key, "Top").value_or(""), "80");
}

TEST_F(WindowsTest, AnInterruptedCleanIsOfferedAtStartUpBothWays) {
    installDatabase({});
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    std::vector<tcleanlistrec> entries(1);
    entries[0].name = "Foo";
    // One entry with one file item, recorded in a journal in a stamp-named folder under Undo; the
    // question shows that stamp as date and time.
    entries[0].cleaners = {fileItem("C:\\windows\\foo.exe")};
    const auto undo = env.host("C:\\Program Files\\Velmora\\Undo");
    ASSERT_TRUE(CleanJournal::create(undo / "20260101-093000", entries, false));
    const std::string question = "A clean of 2026-01-01 09:30:00 was interrupted. Finish it now?";

    // With No, the file stays, the journal is still unfinished and the log notes that the clean is
    // left for later.
    ui.setNextAnswer(QMessageBox::No);
    start();
    EXPECT_THAT(ui.boxes, ElementsAre(question));
    EXPECT_TRUE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_THAT(logLines(),
                Contains("The interrupted clean of 2026-01-01 09:30:00 is left for later."));
    EXPECT_EQ(CleanJournal::findUnfinished(undo).size(), 1u);

    // Drops the window and program so start() runs the start-up again on the same environment,
    // where the journal is still waiting; the boxes are cleared so the second question is counted
    // on its own.
    window.reset();
    program.reset();
    ui.boxes.clear();
    // With Yes, the journal is carried out: the file is gone and no unfinished journal remains.
    ui.setNextAnswer(QMessageBox::Yes);
    start();
    EXPECT_THAT(ui.boxes, ElementsAre(question));
    EXPECT_FALSE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_TRUE(CleanJournal::findUnfinished(undo).empty());
    EXPECT_THAT(logLines(), Contains(HasSubstr("CLEAN: Finishing the clean in ")));
}

TEST_F(WindowsTest, TheCleanIsPreviewedAndCancelChangesNothing) {
    const auto d = twoTrojans();
    gui::MainWindow& w = start();
    optionsrec options = program->options();
    options.askclean = true;  // as the Options dialog turns it on
    // Asks the program to preview before every clean, as the Options dialog would.
    program->changeOptions(options);
    find<QCheckBox>(&w, "scannormal")->click();
    find<QToolButton>(&w, "Collectfiledata1Btn")->click();
    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    ASSERT_NE(dialog, nullptr);
    // Answers the preview with the button named `button`, keeping what it listed.
    QString listed;
    // Each call queues a zero timer that fires inside the preview's modal loop, keeps the listed
    // changes and presses the named button; button is captured by value because the timer runs
    // after answer has returned.
    const auto answer = [&](const char* button) {
        QTimer::singleShot(0, [&, button] {
            QWidget* preview = QApplication::activeModalWidget();
            ASSERT_NE(preview, nullptr);
            ASSERT_EQ(preview->objectName(), "cleanpreview");
            listed = find<QPlainTextEdit>(preview, "changes")->toPlainText();
            find<QPushButton>(preview, button)->click();
        });
    };

    find<QListWidget>(dialog, "trojansfoundlist")->setCurrentRow(1);  // Beta
    answer("cancelbtn");
    find<QPushButton>(dialog, "cleanbtn")->click();
    // A single clean lists only its own trojan, followed by that trojan's indented items.
    EXPECT_TRUE(listed.startsWith("Beta\n  ")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("b.exe")) << listed.toStdString();
    EXPECT_FALSE(listed.contains("alpha"));
    EXPECT_TRUE(std::filesystem::exists(d / "b.exe"));
    // Cancel leaves the file in place and the clean button still enabled.
    EXPECT_TRUE(find<QPushButton>(dialog, "cleanbtn")->isEnabled());

    answer("cancelbtn");
    find<QPushButton>(dialog, "cleanallbtn")->click();
    EXPECT_TRUE(listed.contains("alpha\n") && listed.contains("Beta\n"));
    EXPECT_TRUE(std::filesystem::exists(d / "a.exe") && std::filesystem::exists(d / "b.exe"));

    // The preview's own clean button confirms, so this time Clean All removes both files.
    answer("cleanbtn");
    find<QPushButton>(dialog, "cleanallbtn")->click();
    EXPECT_FALSE(std::filesystem::exists(d / "a.exe") || std::filesystem::exists(d / "b.exe"));
}

TEST_F(WindowsTest, RestorePutsACleanBackAndMarksItsRecord) {
    const auto d = twoTrojans();
    // A help viewer for a help file that does not exist, with a link handler that returns true for
    // every URL; the restore window needs a viewer to be run.
    gui::HelpViewer help(ui, env.base() / "nohelp.html", [](const QUrl&) { return true; });
    hooks.restore = [&](QWidget* parent) { gui::runRestoreWindow(*program, help, parent); };
    gui::MainWindow& w = start();
    find<QCheckBox>(&w, "scannormal")->click();
    find<QToolButton>(&w, "Collectfiledata1Btn")->click();
    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    ASSERT_NE(dialog, nullptr);
    find<QListWidget>(dialog, "trojansfoundlist")->setCurrentRow(1);  // Beta
    find<QPushButton>(dialog, "cleanbtn")->click();
    ASSERT_FALSE(std::filesystem::exists(d / "b.exe"));
    find<QPushButton>(dialog, "CancelBtn")->click();
    settle();

    // The window lists the record; Restore asks (No: nothing happens), then puts it back.
    QStringList before, after;
    // The restore window runs modal from the Restore1 action below, so this timer does its work
    // inside it.
    QTimer::singleShot(0, [&] {
        QWidget* restore = QApplication::activeModalWidget();
        ASSERT_NE(restore, nullptr);
        ASSERT_EQ(restore->objectName(), "restoredlg");
        auto* records = find<QTreeWidget>(restore, "records");
        ASSERT_EQ(records->topLevelItemCount(), 1);
        // The record's four columns: the first is the clean's stamp, quoted later in the question,
        // then the name, the item count and the state.
        for (int c = 0; c < 4; ++c) before << records->topLevelItem(0)->text(c);
        // No answers the question and leaves the file where the clean left it, removed.
        ui.setNextAnswer(QMessageBox::No);
        find<QPushButton>(restore, "restorebtn")->click();
        EXPECT_FALSE(std::filesystem::exists(d / "b.exe"));
        // Yes answers the question and Ok answers the result box that follows.
        ui.setNextAnswer(QMessageBox::Yes);
        ui.setNextAnswer(QMessageBox::Ok);
        find<QPushButton>(restore, "restorebtn")->click();
        for (int c = 0; c < 4; ++c) after << records->topLevelItem(0)->text(c);
        find<QPushButton>(restore, "closebtn")->click();
    });
    find<QAction>(&w, "Restore1")->trigger();
    EXPECT_TRUE(std::filesystem::exists(d / "b.exe"));
    ASSERT_EQ(before.size(), 4);
    EXPECT_EQ(before[1], "Beta");
    EXPECT_EQ(before[2], "1 file");
    EXPECT_EQ(before[3], "");
    EXPECT_EQ(after.value(3), "Restored");
    // Three boxes: the question answered No, the question answered Yes, and the result.
    ASSERT_EQ(ui.boxes.size(), 3u);  // asked twice, then the result
    EXPECT_THAT(ui.boxes[1], HasSubstr("Put back what the clean of " + before[0].toStdString()));
    EXPECT_THAT(ui.boxes[2], ::testing::StartsWith("1 put back, 0 kept"));
    EXPECT_THAT(ui.boxes[2], HasSubstr("b.exe"));
}

TEST_F(WindowsTest, ViewLogOpensTheLogInItsOwnWindow) {
    installDatabase({});
    gui::MainWindow& w = start();
    find<QAction>(&w, "Viewlog1")->trigger();
    auto* log = find<QWidget>(&w, "logwindow");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    const QString text = find<QPlainTextEdit>(log, "logtext")->toPlainText();
    EXPECT_TRUE(text.contains("*** Begin Session ***")) << text.toStdString();
    // A second trigger shows the same window again rather than opening another, and no message box
    // is shown.
    find<QAction>(&w, "Viewlog1")->trigger();  // the same window again
    EXPECT_EQ(w.findChildren<QWidget*>("logwindow").size(), 1);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(StatusLightTest, ChangesOnlyOnARealChangeOfLook) {
    QWidget parent;
    gui::TLED lamp(&parent);
    int changes = 0;
    QObject::connect(&lamp, &gui::TLED::OnChangeState, [&] { ++changes; });
    // Setting the same look twice signals once, so each pair here adds one change.
    lamp.setLit(true);
    lamp.setLit(true);
    EXPECT_EQ(changes, 1);
    lamp.setColor(gui::TLED::lcBlue);
    lamp.setColor(gui::TLED::lcBlue);
    EXPECT_EQ(changes, 2);
    // The lit blue lamp's cell is (1, 3); disabled, it draws cell (0, 5) whatever its lit state
    // and colour.
    EXPECT_EQ(lamp.cell(), QPoint(1, 3));
    lamp.setEnabled(false);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(lamp.cell(), QPoint(0, 5));  // the outline, whatever Lit and Color say
    // A resize is ignored: the lamp keeps its 12 by 13 size.
    lamp.resize(20, 20);
    EXPECT_EQ(lamp.size(), QSize(12, 13));

    // Transparent pixels take the parent's background; the disabled body is transparent.
    const QColor background = parent.palette().color(parent.backgroundRole());
    const QImage look = lamp.look();
    EXPECT_EQ(look.pixelColor(0, 0), background);
    EXPECT_EQ(look.pixelColor(5, 8), background);
    lamp.setEnabled(true);
    EXPECT_NE(lamp.look().pixelColor(5, 8), background);
}

}  // namespace
}  // namespace velmora::test
