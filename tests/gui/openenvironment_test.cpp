// SPDX-License-Identifier: GPL-3.0-or-later
// File > Open prefix... and File > Open Windows installation...: the whole windowed session
// ends in order and the next one runs on the chosen environment; the recent ones come back
// in the File menu.

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <deque>
#include <functional>

#include "app/program.h"
#include "gui/mainwindow.h"
#include "gui/windowedsession.h"
#include "settings/options.h"
#include "settings/recentenvironments.h"
#include "support/testdatabase.h"
#include "support/testhive.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Steps run one after another, each once the windows wait for the person: the main window
// shown and no dialog open (or, for the answer of a dialog, once that dialog is open).
class Script {
  public:
    // `when` holds: `act` runs and the next step waits.
    void add(std::function<bool()> when, std::function<void()> act) {
        steps_.push_back({std::move(when), std::move(act)});
    }
    void start() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Run apart from this timer, which Qt does not fire again while its handler runs:
            // a step may open a modal dialog whose answer is the next step. The condition is
            // looked at again then: a dialog's loop may still have run a turn meanwhile.
            QTimer::singleShot(0, &timer_, [this] {
                if (steps_.empty() || !steps_.front().when()) return;
                auto act = std::move(steps_.front().act);
                steps_.pop_front();
                act();
            });
        });
        timer_.start();
    }
    bool done() const { return steps_.empty(); }

  private:
    struct Step {
        std::function<bool()> when;
        std::function<void()> act;
    };
    std::deque<Step> steps_;
    QTimer timer_;
};

class OpenEnvironmentTest : public ::testing::Test {
  protected:
    OpenEnvironmentTest()
        : data(a.makeFolder("data")),
          win(a.makeFolder("win")),
          frontEnd(data, a.base() / "config/recent-environments") {
        // A program that ended earlier asked Qt to quit: one turn of the loop clears it.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        writeTrojanDatabase(data / "velmora.vdb", {{"Backdoor.Alpha"}});
        for (TestPrefix* p : {&a, &b}) {
            p->setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "splash", "0");
            p->unmapDrive('z');
            writeTrojanDatabase(p->host("C:\\Program Files\\Velmora\\velmora.vdb"),
                                {{"Backdoor.Alpha"}});
        }
        writeEmptyHive(win / "Windows/System32/config/SOFTWARE");
        writeEmptyHive(win / "Windows/System32/config/SYSTEM");
        writeEmptyHive(win / "Users/alice/NTUSER.DAT");
        writeEmptyHive(win / "Users/Bob/NTUSER.DAT");
    }

    gui::MainWindow* window() const { return frontEnd.mainWindow(); }
    Program* program() { return frontEnd.qtUi().program(); }
    bool idle() {
        return window() && window()->isVisible() && !QApplication::activeModalWidget() &&
               !frontEnd.qtUi().inCoreCall();
    }
    template <typename Dialog>
    static Dialog* open(const char* name) {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        return dialog && dialog->objectName() == QLatin1String(name) ? dialog : nullptr;
    }
    // The step that triggers `action` of the main window and the one that picks `folder`
    // in the chooser it opens.
    void choose(const char* action, const fs::path& folder) {
        script.add([this] { return idle(); },
                   [this, action] { window()->findChild<QAction*>(action)->trigger(); });
        script.add([] { return open<QFileDialog>("folderchooser") != nullptr; },
                   [folder] {
                       auto* chooser = open<QFileDialog>("folderchooser");
                       // In the folder with no name typed: OK takes the folder itself.
                       chooser->setDirectory(QString::fromStdString(folder));
                       static_cast<QDialog*>(chooser)->accept();  // as OK does
                   });
    }
    void check(std::function<void()> expectations) {
        script.add([this] { return idle(); }, std::move(expectations));
    }
    int runProgram() {
        RunRequest request;
        request.prefix = a.root();
        script.start();
        return runSession(request, "velmora-gui", frontEnd);
    }
    QString databaseTip() const { return window()->findChild<QLabel*>("databaseinfo")->toolTip(); }
    QStringList fileMenu() const {
        QStringList captions;
        for (QAction* action : window()->findChild<QMenu*>("File1")->actions())
            captions << action->text();
        return captions;
    }

    TestPrefix a;
    TestPrefix b;
    fs::path data;
    fs::path win;
    gui::WindowsFrontEnd frontEnd;
    Script script;
};

TEST_F(OpenEnvironmentTest, APrefixAnInstallationsUserAndARecentOneAreOpenedInTurn) {
    const QString aName = QString::fromStdString(a.root().string());
    const QString bName = QString::fromStdString(b.root().string());
    check([&] {
        EXPECT_EQ(window()->windowTitle(), "Velmora 3.1 BUILD 3138 - Prefix: " + aName);
        // The database line names it too, in full at least in its tip (a large font may
        // leave no room on the line itself).
        EXPECT_THAT(databaseTip().toStdString(), HasSubstr(("Prefix: " + aName).toStdString()));
    });
    choose("OpenPrefix1", b.root());
    check([&] {
        EXPECT_EQ(window()->windowTitle(), "Velmora 3.1 BUILD 3138 - Prefix: " + bName);
        EXPECT_EQ(program()->prefix().root(), b.root());
        // The menu offers the first prefix again.
        EXPECT_TRUE(fileMenu().contains("&1 Prefix: " + aName))
            << fileMenu().join('|').toStdString();
    });
    choose("OpenWindows1", win);
    script.add([] { return open<QInputDialog>("userchooser") != nullptr; },
               [] {
                   auto* chooser = open<QInputDialog>("userchooser");
                   EXPECT_EQ(chooser->comboBoxItems(), QStringList({"Bob", "alice"}));
                   // A picture for the eye when the screenshots are taken.
                   if (!qEnvironmentVariableIsEmpty("VELMORA_SHOTS_DIR"))
                       chooser->grab().save(qEnvironmentVariable("VELMORA_SHOTS_DIR") +
                                            "/userchooser.png");
                   EXPECT_EQ(chooser->textValue(), "Bob");  // the first, ready for Enter
                   chooser->setTextValue("Bob");
                   chooser->accept();
               });
    check([&] {
        const QString name =
            "Windows installation: " + QString::fromStdString(win.string()) + ", user Bob";
        EXPECT_EQ(window()->windowTitle(), "Velmora 3.1 BUILD 3138 - " + name);
        EXPECT_TRUE(program()->prefix().offline());
        // The installation is served by the prefix that was open: its program folder.
        EXPECT_EQ(program()->request().prefix, b.root());
        EXPECT_THAT(fileMenu(),
                    AllOf(Contains("&1 Prefix: " + bName), Contains("&2 Prefix: " + aName)));
        window()->findChild<QAction*>("Recent2")->trigger();
    });
    check([&] {
        EXPECT_EQ(program()->prefix().root(), a.root());
        window()->findChild<QAction*>("Exit1")->trigger();
    });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(script.done());
    // Each session closed its log in order; the installation's went to the serving prefix.
    const auto ends = [](const TestPrefix& p) {
        int n = 0;
        for (const std::string& line : sessionLogLines(p)) n += line == "*** End Session ***";
        return n;
    };
    EXPECT_EQ(ends(a), 2);
    EXPECT_EQ(ends(b), 2);
    const auto recent = loadRecentEnvironments(a.base() / "config/recent-environments");
    EXPECT_THAT(recent, ElementsAre(RecentEnvironment{a.root(), {}, {}},
                                    RecentEnvironment{b.root(), win, "Bob"},
                                    RecentEnvironment{b.root(), {}, {}}));
}

TEST_F(OpenEnvironmentTest, WhatCannotBeOpenedIsSaidAndTheSessionGoesOn) {
    const fs::path empty = a.makeFolder("empty");
    const fs::path notWindows = a.makeFolder("plain");
    writeHostFile(notWindows / "readme.txt", "x");
    Program* first = nullptr;
    check([&] {
        first = program();
        // While a scan runs nothing else is opened, and no chooser shows.
        program()->mainCommands().commandrunning = true;
        frontEnd.qtUi().setNextAnswer(QMessageBox::Ok);
        window()->findChild<QAction*>("OpenPrefix1")->trigger();
        program()->mainCommands().commandrunning = false;
        // An empty folder becomes a prefix only when the person says so.
        frontEnd.qtUi().setNextAnswer(QMessageBox::No);
    });
    choose("OpenPrefix1", empty);
    check([&] { frontEnd.qtUi().setNextAnswer(QMessageBox::Ok); });
    choose("OpenWindows1", notWindows);
    check([&] {
        EXPECT_EQ(program(), first);
        EXPECT_FALSE(fs::exists(empty / "dosdevices"));
        frontEnd.qtUi().setNextAnswer(QMessageBox::Yes);
    });
    choose("OpenPrefix1", empty);
    check([&] {
        // A recent prefix removed since is not made anew unasked.
        ASSERT_TRUE(rememberEnvironment(a.base() / "config/recent-environments",
                                        {a.base() / "gone", {}, {}}));
        frontEnd.qtUi().setNextAnswer(QMessageBox::No);
        window()->findChild<QMenu*>("File1")->aboutToShow();
        window()->findChild<QAction*>("Recent1")->trigger();
    });
    check([&] {
        EXPECT_FALSE(fs::exists(a.base() / "gone"));
        // The new prefix has the installed database.
        EXPECT_EQ(program()->prefix().root(), empty);
        EXPECT_THAT(program()->databaseInfo(), HasSubstr("Database v3.1.0"));
        window()->findChild<QAction*>("Exit1")->trigger();
    });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(script.done());
    const auto& boxes = frontEnd.qtUi().boxes;
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0],
              "Another environment cannot be opened while a scan, a clean or an update runs.");
    EXPECT_EQ(boxes[1], empty.string() + " holds no prefix. Make a new prefix there?");
    EXPECT_THAT(boxes[2], AllOf(HasSubstr("The environment could not be opened: "),
                                HasSubstr("is not the root of a Windows installation")));
    EXPECT_EQ(boxes[3], boxes[1]);
    EXPECT_EQ(boxes[4],
              (a.base() / "gone").string() + " holds no prefix. Make a new prefix there?");
}

}  // namespace
}  // namespace velmora::test
