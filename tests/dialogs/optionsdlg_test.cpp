// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "desktop/guardlock.h"
#include "desktop/sessionstart.h"
#include "dialogfixture.h"
#include "gui/optionsdialog.h"
#include "registry/registry.h"
#include "settings/optionsdlgmodel.h"
#include "support/privatebus.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using platform::RegRoot;

class OptionsDialogTest : public DialogTest {
  protected:
    // The guard's start with the session is kept under a home of the test's own, with the
    // guard's user unit installed where systemctl finds it and the built guard on the PATH.
    // The real systemctl works on those folders alone: told to work offline it reaches no
    // service manager, and a runtime folder of the test's own shows none running, so that a
    // developer's own session is never enabled, reloaded or started; a guard started at once
    // meets a session bus of the test's own.
    TempFolder xdg{"velmora-xdg"};
    // Config home holds what the tests check: the unit's enable link, its prefix drop-in and the
    // autostart entry.
    ScopedEnv configHome{"XDG_CONFIG_HOME", (xdg.path() / "config").string()};
    // Data home is where installGuardUnit puts the unit file that the enable link points to.
    ScopedEnv dataHome{"XDG_DATA_HOME", (xdg.path() / "data").string()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", xdg.path().string()};
    ScopedEnv offline{"SYSTEMD_OFFLINE", "1"};
    // The build folder comes first, so the built velmora-guard is found before any installed one.
    ScopedEnv path{"PATH", std::string(VELMORA_BINARY_DIR) + ":" + std::getenv("PATH")};
    // Declared after the ScopedEnv members, it is constructed once the environment is set and
    // destroyed before that environment is restored.
    PrivateSessionBus bus;

    void SetUp() override {
        std::string error;
        // A bus that cannot start ends the test with the reason.
        ASSERT_TRUE(bus.start(error)) << error;
    }
    // The link that enabling the user unit creates; whether it exists is how the tests tell the
    // unit is enabled.
    std::filesystem::path unitLink =
        xdg.path() / "config/systemd/user/default.target.wants/velmora-guard.service";

    void installGuardUnit() {
        std::string unit = readHostFile(std::string(VELMORA_SOURCE_DIR) +
                                        "/data/systemd/velmora-guard.service.in");
        // 16 is the length of "@VELMORA_BINDIR@"; only its first occurrence is replaced by the
        // build folder.
        unit.replace(unit.find("@VELMORA_BINDIR@"), 16, VELMORA_BINARY_DIR);
        writeHostFile(xdg.path() / "data/systemd/user/velmora-guard.service", unit);
    }
    // Each call flips the startup option once: it reloads the stored options, clicks the box and
    // confirms with OK, so a second call undoes the first.
    void tickStartup() {
        program->loadOptions();
        onModal("optionsdlg", [](QWidget* dlg) {
            click(dlg, "ombrixstart");
            click(dlg, "okbtn");
        });
        gui::runOptionsDialog(*program, help, nullptr);
    }
    // Reads what the dialog stored under the options key of the current user; empty when nothing
    // was written.
    std::optional<std::string> stored(const char* name) {
        return registry.readString(RegRoot::CurrentUser, kOptionsKey, name);
    }
    // Writes straight into the prefix's registry, so the value only reaches the program through
    // loadOptions.
    void store(const char* name, const char* value) {
        env.setRegistryString(RegRoot::CurrentUser, kOptionsKey, name, value);
    }
    // The dialog as the Options command opens it, on the stored options.
    std::unique_ptr<gui::OptionsDialog> open() {
        // Reloading first makes the dialog show what store wrote.
        program->loadOptions();
        return std::make_unique<gui::OptionsDialog>(*program, help);
    }
    static void click(QWidget* dialog, const char* name) {
        QAbstractButton* button = child<QAbstractButton>(dialog, name);
        ASSERT_TRUE(button);
        // A disabled control fails the test with its name rather than taking a click.
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    static void type(QWidget* dialog, const char* name, const QString& text) {
        QLineEdit* edit = child<QLineEdit>(dialog, name);
        ASSERT_TRUE(edit);
        // Selecting all first makes the typed text replace the edit's content through real key
        // events.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(OptionsDialogTest, OptionsEditedOnEveryPageAreStored) {
    installGuardUnit();
    // "splash" starts at "1" so that clicking showsplash turns it off, and K at 500 so the spin
    // box can be seen to show it.
    store("splash", "1");
    store("K", "500");
    program->loadOptions();
    // Queued before runOptionsDialog, which blocks in the dialog's exec until the callback presses
    // OK.
    onModal("optionsdlg", [](QWidget* dlg) {
        auto* pages = child<QTabWidget>(dlg, "PageControl1");
        EXPECT_EQ(pages->currentWidget()->objectName(), "go");
        click(dlg, "showsplash");
        click(dlg, "floppychk");
        click(dlg, "ombrixstart");
        pages->setCurrentIndex(1);
        // Queued before addbtn is clicked, since that click blocks in the add editor's exec until
        // the nested callback confirms.
        onModal("addignore", [](QWidget* add) {
            type(add, "Edit1", "*.txt");
            click(add, "okbtn");
        });
        click(dlg, "addbtn");
        click(dlg, "scanzips");
        click(dlg, "scanstealth");
        pages->setCurrentIndex(2);
        click(dlg, "backup");
        click(dlg, "autoclean");
        pages->setCurrentIndex(3);
        type(dlg, "logfileedit", "D:\\elsewhere\\log.txt");
        auto* size = child<QSpinBox>(dlg, "restrictk");
        EXPECT_EQ(size->value(), 500);
        // The spin box's own line edit is selected so the typed digits replace 500.
        size->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(size, "30");  // below the range: brought up to 100
        pages->setCurrentIndex(4);
        click(dlg, "updatechk");
        click(dlg, "useproxy");
        type(dlg, "proxyserver", "proxy.lan");
        type(dlg, "proxyport", "3128");
        type(dlg, "updatemirrors", "file:///media/usb/mirror/;https://mirror.lan/velmora/");
        click(dlg, "okbtn");
    });
    gui::runOptionsDialog(*program, help, nullptr);

    EXPECT_EQ(stored("splash"), "0");
    EXPECT_EQ(stored("floppychk"), "1");
    EXPECT_EQ(stored("ombrixstartup"), "1");
    // The unit was installed, so ticking the startup box enables it through its link.
    EXPECT_TRUE(std::filesystem::is_symlink(unitLink));
    EXPECT_EQ(stored("ignorecount"), "1");
    EXPECT_EQ(stored("ignore0"), "*.txt");
    EXPECT_EQ(stored("scanzips"), "1");
    EXPECT_EQ(stored("scanstealth"), "1");
    EXPECT_EQ(stored("backup"), "1");
    EXPECT_EQ(stored("autoclean"), "1");
    EXPECT_EQ(stored("log"), "1");
    EXPECT_EQ(stored("filename"), "D:\\elsewhere\\log.txt");
    EXPECT_EQ(stored("restrict"), "1");
    EXPECT_EQ(stored("K"), "100");
    EXPECT_EQ(stored("updatechk"), "1");
    EXPECT_EQ(stored("UseProxy"), "1");
    EXPECT_EQ(stored("proxyaddress"), "proxy.lan");
    EXPECT_EQ(stored("proxyport"), "3128");
    EXPECT_EQ(stored("updatemirrors"), "file:///media/usb/mirror/;https://mirror.lan/velmora/");
}

TEST_F(OptionsDialogTest, TheUpdatePageShowsTheDatabaseAndTheLastCheck) {
    auto dlg = open();
    // Before any table is taken and any check recorded, the page shows the default mirror and
    // "never".
    EXPECT_EQ(child<QLineEdit>(dlg.get(), "updatemirrors")->text(), kDefaultUpdateMirror);
    EXPECT_EQ(child<QLabel>(dlg.get(), "lastcheck")->text(), "Last check: never");

    ttrojans table;
    table.version = "3.2.0";
    table.modified = "1/2/2026";
    table.fingerprintcount = 7;
    // The label must show exactly what databaseInfo gives for the table taken here.
    program->takeTrojanTable(table);
    // The state file lies in the prefix's program folder; the label joins its two lines as "Last
    // check: <checked>: <result>".
    env.writeFile("C:\\Program Files\\Velmora\\velmora-update.state",
                  "checked=2026-12-13 12:05\nresult=The database is up to date (v3.2.0, dated "
                  "2026-01-02).\n");
    dlg = open();
    EXPECT_EQ(child<QLabel>(dlg.get(), "installeddatabase")->text().toStdString(),
              program->databaseInfo());
    EXPECT_EQ(child<QLabel>(dlg.get(), "lastcheck")->text(),
              "Last check: 2026-12-13 12:05: The database is up to date (v3.2.0, dated "
              "2026-01-02).");
}

TEST_F(OptionsDialogTest, TheStartupOptionEnablesAndDisablesTheGuardsUserUnit) {
    installGuardUnit();
    // A Run value older versions wrote names a program that never existed.
    env.setRegistryString(RegRoot::LocalMachine, kRunKey, "ombrix",
                          "C:\\Program Files\\Velmora\\ombrix.exe");
    // The first call ticks the box: the unit is enabled with a drop-in naming this prefix, and the
    // old Run value is deleted.
    tickStartup();
    EXPECT_EQ(stored("ombrixstartup"), "1");
    ASSERT_TRUE(std::filesystem::is_symlink(unitLink));
    // The link points at the unit that installGuardUnit wrote into data home.
    EXPECT_EQ(std::filesystem::read_symlink(unitLink),
              xdg.path() / "data/systemd/user/velmora-guard.service");
    EXPECT_THAT(
        readHostFile(xdg.path() / "config/systemd/user/velmora-guard.service.d/prefix.conf"),
        ::testing::HasSubstr("VELMORA_PREFIX=" + env.root().string()));
    EXPECT_FALSE(registry.readString(RegRoot::LocalMachine, kRunKey, "ombrix"));
    EXPECT_TRUE(desktop::guardStartsWithSession());

    // The second call unticks the box and the link goes away.
    tickStartup();
    EXPECT_EQ(stored("ombrixstartup"), "0");
    // symlink_status does not follow the link, so even a link left dangling would count as
    // present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(unitLink)));
    EXPECT_FALSE(desktop::guardStartsWithSession());
}

TEST_F(OptionsDialogTest, WithoutTheUnitTheStartupOptionWritesAnAutostartEntryAndStartsTheGuard) {
    // No unit is installed in this test, so the startup option falls back to an autostart desktop
    // entry.
    const auto entry = xdg.path() / "config/autostart/velmora-guard.desktop";
    installDatabase({{"Evil-Test", {fingerprintOf("MZ evil")}}});
    tickStartup();
    ASSERT_TRUE(std::filesystem::exists(entry));
    const std::string text = readHostFile(entry);
    // The entry quotes both the built guard's path and the prefix it is started on.
    EXPECT_THAT(text, ::testing::HasSubstr("Exec=\"" + std::string(VELMORA_BINARY_DIR) +
                                           "/velmora-guard\" --prefix \"" + env.root().string()));
    // Running now, not only at the next login.
    const auto waitFor = [&](bool running) {
        // Polls up to 500 times at 20 ms, about ten seconds, until the prefix's guard lock is held
        // or free as asked.
        for (int i = 0; i < 500; ++i) {
            if (desktop::GuardLock::holder(env.root()).has_value() == running) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    // On failure the prefix's session log lines are printed with it.
    EXPECT_TRUE(waitFor(true)) << ::testing::PrintToString(sessionLogLines(env));
    const auto holder = desktop::GuardLock::holder(env.root());

    // Unticking removes the entry and stops the running guard, whose lock then becomes free.
    tickStartup();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(waitFor(false));
    // Signal 0 only checks that the process still exists; one still alive is killed so that it
    // does not outlive the test.
    if (holder && holder->pid > 0 && ::kill(holder->pid, 0) == 0) ::kill(holder->pid, SIGKILL);
}

TEST_F(OptionsDialogTest, CancelAndEscapeReloadTheStoredOptionsTheCloseBoxDoesNot) {
    store("backup", "0");
    for (const char* how : {"cancel", "escape", "close box"}) {
        auto dlg = open();
        // changes the program's record after the dialog has opened on the stored options.
        changeOptions([](optionsrec& options) {
            options.autoclean = true;  // as the command line's "/c" would
        });
        click(dlg.get(), "backup");
        if (std::string(how) == "cancel")
            click(dlg.get(), "cancelbtn");
        else if (std::string(how) == "escape")
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
        else {
            dlg->show();
            dlg->close();  // the window's close box
        }
        // All three ways end Rejected, and none stores the ticked backup box.
        EXPECT_EQ(dlg->result(), QDialog::Rejected) << how;
        EXPECT_FALSE(program->options().backup) << how;
        // Cancel and Escape reload the stored options, undoing the autoclean set above; the close
        // box leaves the record as it was, so autoclean stays true.
        EXPECT_EQ(program->options().autoclean, std::string(how) == "close box") << how;
        EXPECT_EQ(stored("backup"), "0") << how;
    }
}

TEST_F(OptionsDialogTest, EnterConfirmsThroughOk) {
    auto dlg = open();
    dlg->show();
    // Focus is on the tab widget, not on any button, yet Enter still reaches OK as the default.
    child<QWidget>(dlg.get(), "PageControl1")->setFocus();
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(OptionsDialogTest, ControlsFollowTheEnablingRules) {
    store("log", "1");
    store("restrict", "0");
    store("proxyaddress", "my.proxy");
    store("UseDefault", "1");
    // The system's proxy setting, written as host and port joined by a colon.
    env.setRegistryString(RegRoot::CurrentUser, kInternetSettingsKey, "ProxyServer",
                          "sys.proxy:8888");
    auto dlg = open();
    const auto enabled = [&](const char* name) {
        return child<QWidget>(dlg.get(), name)->isEnabled();
    };
    const auto text = [&](const char* name) {
        return child<QLineEdit>(dlg.get(), name)->text().toStdString();
    };
    EXPECT_TRUE(enabled("logfileedit") && enabled("fileopenbtn"));
    EXPECT_FALSE(enabled("restrictk"));
    EXPECT_TRUE(child<QCheckBox>(dlg.get(), "usedefaultproxy")->isChecked());
    EXPECT_EQ(text("proxyserver"), "my.proxy");  // the stored address, disabled
    EXPECT_FALSE(enabled("proxyserver") || enabled("proxyport"));

    // Unticking the default proxy enables the edits; ticking it again fills them from the system
    // setting split at the colon, "sys.proxy:8888" giving "sys.proxy" and "8888".
    click(dlg.get(), "usedefaultproxy");
    EXPECT_TRUE(enabled("proxyserver") && enabled("proxyport"));
    click(dlg.get(), "usedefaultproxy");
    EXPECT_EQ(text("proxyserver"), "sys.proxy");
    EXPECT_EQ(text("proxyport"), "8888");
    EXPECT_FALSE(enabled("proxyserver") || enabled("proxyport"));
    // Turning the proxy off disables the default proxy box and the address edit.
    click(dlg.get(), "useproxy");
    EXPECT_FALSE(enabled("usedefaultproxy") || enabled("proxyserver"));

    // Turning logging off disables the log file edit and its chooser button; turning restrict on
    // enables the size.
    click(dlg.get(), "logto");
    EXPECT_FALSE(enabled("logfileedit") || enabled("fileopenbtn"));
    click(dlg.get(), "restrict");
    EXPECT_TRUE(enabled("restrictk"));
}

// With the proxy off, the address edit opens empty and enabled and the default proxy box disabled,
// even though the record keeps "kept.proxy".
TEST_F(OptionsDialogTest, OpeningWithoutProxyShowsEmptyEditsEvenWithAStoredAddress) {
    program->loadOptions();
    changeOptions([](optionsrec& options) {
        options.proxy.useproxy = false;  // unticked and confirmed earlier in the run
        options.proxy.proxyaddress = "kept.proxy";
    });
    gui::OptionsDialog again(*program, help);
    EXPECT_EQ(child<QLineEdit>(&again, "proxyserver")->text(), "");
    EXPECT_TRUE(child<QLineEdit>(&again, "proxyserver")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(&again, "usedefaultproxy")->isEnabled());
}

TEST_F(OptionsDialogTest, EditAndRemoveActOnTheSelectedLineOnly) {
    store("ignorecount", "2");
    store("ignore0", "*.txt");
    store("ignore1", "*.doc");
    auto dlg = open();
    auto* list = child<QListWidget>(dlg.get(), "ignorelist");
    ASSERT_EQ(list->count(), 2);
    // Without a selected line neither button does anything: no editor comes up.
    bool editorShown = false;
    // Closes any modal that comes up within 100 ms, so a wrongly opened editor is caught without
    // leaving the test blocked in its exec.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            editorShown = true;
            modal->close();
        }
    });
    guard.start(100);
    click(dlg.get(), "editbtn");
    guard.stop();
    EXPECT_FALSE(editorShown);
    // Remove without a selected line leaves both lines.
    click(dlg.get(), "rembtn");
    EXPECT_EQ(list->count(), 2);

    list->setCurrentRow(1);
    onModal("editignore", [](QWidget* editor) {
        EXPECT_EQ(child<QLineEdit>(editor, "Edit1")->text(), "*.doc");
        type(editor, "Edit1", "*.rtf");
        click(editor, "okbtn");
    });
    click(dlg.get(), "editbtn");
    EXPECT_EQ(list->item(1)->text(), "*.rtf");
    list->setCurrentRow(0);
    click(dlg.get(), "rembtn");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "*.rtf");
    EXPECT_EQ(program->options().ignore.size(), 2u);  // reaches the record only through OK
    click(dlg.get(), "okbtn");
    EXPECT_EQ(program->options().ignore, std::vector<std::string>{"*.rtf"});
}

TEST_F(OptionsDialogTest, TheResetAsksFirstThenDeletesThePlacementsAndBeeps) {
    // Each placement key gets a value, so its deletion can be seen afterwards.
    for (const char* key : kPlacementKeys)
        env.setRegistryString(RegRoot::CurrentUser, key, "Left", "10");
    auto dlg = open();
    // The first round answers Cancel, the second Ok; each callback is queued before resetbtn opens
    // the box and blocks.
    for (const auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        onModal("warndlg", [answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->windowTitle(), kResetCaption);
            EXPECT_EQ(box->text(), kResetWarning);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            box->button(answer)->click();
        });
        click(dlg.get(), "resetbtn");
    }
    for (const char* key : kPlacementKeys)
        EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, key)) << key;
    EXPECT_EQ(ui.beeps, 1);  // Cancel did nothing

    onModal("warndlg", [](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    click(dlg.get(), "resetbtn");  // nothing left to delete: still beeps
    EXPECT_EQ(ui.beeps, 2);
    // Deleting keys that are already gone shows no error message.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(OptionsDialogTest, TheLogFileChooserGivesAWindowsPathAndRefusesOthers) {
    const auto drive = env.mapDrive('d');
    env.unmapDrive('z');
    // A host folder that no drive letter leads to.
    const auto outside = env.makeFolder("outside");
    auto dlg = open();
    const auto choose = [&](const std::filesystem::path& file) {
        onModal("OpenDialog1", [file](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            ASSERT_TRUE(chooser);
            EXPECT_EQ(chooser->windowTitle(), "Select File/Path");
            chooser->selectFile(QString::fromStdString(file.string()));
            static_cast<QDialog*>(chooser)->accept();
        });
        click(dlg.get(), "fileopenbtn");
    };
    choose(drive / "new.log");  // need not exist
    // The chosen host path becomes "D:\new.log" both in the edit and in the dialog's model.
    EXPECT_EQ(child<QLineEdit>(dlg.get(), "logfileedit")->text(), "D:\\new.log");
    EXPECT_EQ(dlg->model().logfileedit, "D:\\new.log");
    // A file with no Windows path is refused: the edit keeps the previous path and one message
    // names the host folder.
    choose(outside / "x.log");
    EXPECT_EQ(child<QLineEdit>(dlg.get(), "logfileedit")->text(), "D:\\new.log");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(outside.string()), std::string::npos);
}

TEST_F(OptionsDialogTest, F1OpensThePagesTopic) {
    auto dlg = open();
    showActive(dlg.get());
    auto* pages = child<QTabWidget>(dlg.get(), "PageControl1");
    // Pages 0, 1 and 3 lead to the options topic, page 2 to cleaning and page 4 to update.
    const char* expected[] = {"options", "options", "cleaning", "options", "update"};
    for (int i = 0; i < 5; ++i) {
        pages->setCurrentIndex(i);
        QTest::keyClick(dlg.get(), Qt::Key_F1);
        // Each F1 press opens exactly one more address, a local file.
        ASSERT_EQ(opened.size(), size_t(i + 1));
        EXPECT_EQ(opened.back().fragment(), expected[i]);
        EXPECT_TRUE(opened.back().isLocalFile());
    }
}

}  // namespace
}  // namespace velmora::test
