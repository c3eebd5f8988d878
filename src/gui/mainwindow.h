// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the tool bar, the menus, the drive check list with the drive-class boxes,
// the database line and the status bar with its two lights. It mirrors the main window's
// model and calls the main window's commands.

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/runrequest.h"
#include "gui/help.h"
#include "settings/recentenvironments.h"
#include "ui/mainlayout.h"

class QAction;
class QFileSystemWatcher;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolBar;

namespace velmora {
class Program;
struct Tscandlg;
}  // namespace velmora

namespace velmora::gui {

class LogWindow;
class QtUi;
class ScanDialog;
class TLED;

// The windows other parts of the program provide; until they are wired these are empty
// and their commands do nothing.
struct MainWindowHooks {
    // The Options command with its dialog (runOptionsDialog).
    std::function<void(QWidget* parent)> options;
    std::function<void(QWidget* parent)> trojanList;  // the trojan list browser
    // The trojan list browser on a name of the found list (empty: none chosen).
    std::function<void(QWidget* parent, const std::string& name)> trojanDb;
    // File > Restore...: the undo records and their restore.
    std::function<void(QWidget* parent)> restore;
    // The help document at a topic; without one, a message says it is missing.
    std::function<bool(HelpTopic)> help;
    // File > Open prefix..., Open Windows installation... and the recent ones: the session
    // of the chosen environment takes the place of this one.
    std::function<void(RunRequest)> open;
    // The environments opened before, newest first.
    std::function<std::vector<RecentEnvironment>()> recent;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(QtUi& ui, Program& program, MainWindowHooks hooks = {});
    ~MainWindow() override;

    // The model's rows, ticks and enabled state.
    void refresh();
    void setstatus(bool busy, const QString& text);
    void showDatabaseInfo(const QString& text);
    void showFromModel();
    // Opens, closes and updates the scan dialogs as their models say.
    void followScanDialogs();
    void followScanDialog(const Tscandlg& model);
    ScanDialog* scanDialogOf(const Tscandlg& model) const;
    // The program ends: every window goes.
    void endOfProgram();

    // Commands (the handlers of the tool bar, the menus and the controls).
    void Collectfiledata1Click();
    void Options1Click();
    void TrojanList1Click();
    void updatebrnClick();
    void UsingVelmora1Click();
    void About1Click();
    void Viewlog1Click();
    void Restore1Click();
    void Exit1Click();
    void Copy1Click();
    void Copy2Click();
    void GuardFinds1Click();
    void OpenPrefix1Click();
    void OpenWindows1Click();
    void openRecent(const RecentEnvironment& environment);
    void drivescanlistClick(QListWidgetItem* item);
    void scannormalClick();
    void scanremoveClick();
    void scannetClick();
    // Host paths, in the order the drop lists them.
    void mdDropFilesFilesDroped(const std::vector<std::filesystem::path>& hostPaths);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildToolBar();
    void buildMenus();
    void buildClient();
    // The design's places and sizes, grown to what the window's font needs.
    void fitDesignToFont();
    QAction* command(const char* name, const QString& text, void (MainWindow::*handler)());
    // The layout rule, on every size change of the client area.
    void FormResize();
    void runCommand(const std::function<void()>& command);
    // The guard on the prefix, followed through its files: no timer.
    void watchGuard();
    void showGuardStatus();
    // Says why, when another environment cannot be opened now.
    bool refuseOpening();
    void fillRecentMenu();
    // The database line and the environment, the latter shortened to what fits.
    void fitDatabaseLine();

    QtUi& ui_;
    Program& program_;
    MainWindowHooks hooks_;
    bool closed_ = false;
    bool closePending_ = false;
    std::map<const Tscandlg*, QPointer<ScanDialog>> scanDialogs_;
    bool shownOnce_ = false;
    QPointer<LogWindow> logWindow_;
    MainWindowDesign design_;
    int toolButtonHeight_ = 52;
    int lineHeight_ = 17;
    int boxHeight_ = 16;
    int boxWidth_ = 200;
    int below_ = 0;  // how far the font moved the controls below the database line

    QWidget* client;
    QToolBar* ToolBar;
    QFrame* Bevel2;
    QLabel* databaseinfo;
    QFrame* Bevel3;
    QListWidget* drivescanlist;
    QGroupBox* GroupBox1;
    QCheckBox* scannormal;
    QCheckBox* scanremove;
    QCheckBox* scannet;
    QFrame* Bevel4;
    QFrame* Panel1;
    TLED* readyled;
    TLED* busyled;
    QFrame* Bevel1;
    QLabel* statustext;
    QLabel* guardstatus;
    QAction* guardFinds = nullptr;
    QMenu* File1 = nullptr;
    QAction* recentEnd_ = nullptr;  // the separator after the recent environments
    QList<QAction*> recentActions_;
    QString databaseLine_;  // as the core gave it
    QString environment_;   // the environment's name
    QFileSystemWatcher* guardWatch_ = nullptr;
    QMenu* StatusPopUp;
    QMenu* dbinfo;
};

}  // namespace velmora::gui
