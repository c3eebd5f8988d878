// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "app/program.h"
#include "desktop/guardlock.h"
#include "guard/guardfinds.h"
#include "gui/aboutwindow.h"
#include "gui/accessible.h"
#include "gui/coretext.h"
#include "gui/detailsdialog.h"
#include "gui/logwindow.h"
#include "gui/openenvironment.h"
#include "gui/pictures.h"
#include "gui/qtui.h"
#include "gui/scandialog.h"
#include "gui/statuslight.h"
#include "gui/updatewindow.h"
#include "gui/windowgeometry.h"
#include "settings/windowplacement.h"
#include "ui/guardstatus.h"
#include "ui/mainlayout.h"

namespace velmora::gui {

namespace {

// Shown in the caption after "BUILD".
constexpr const char* kBuildText = "3138";
// QT_TRANSLATE_NOOP only marks the text for translation. Each tr(kCopyHint) translates it at use,
// under the MainWindow context.
constexpr const char* kCopyHint =
    QT_TRANSLATE_NOOP("velmora::gui::MainWindow", "Right click to copy contents to the clipboard.");

// Core strings are in the local 8-bit encoding. Passing the size uses the whole std::string,
// embedded NUL bytes included.
QString qs(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Sunken frames at fixed design places. FormResize later sets the width of the horizontal ones.
QFrame* bevel(QWidget* parent, const char* name, QFrame::Shape shape, int x, int y, int w, int h) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(x, y, w, h);
    return frame;
}

// Only files of this machine can be scanned: a drop naming anything else is not taken.
bool localFilesOnly(const QMimeData* mime) {
    // A drop with no data, no URLs or an empty URL list is not taken.
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return false;
    // A single non-local URL refuses the whole drop.
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return false;
    }
    return true;
}

}  // namespace

MainWindow::MainWindow(QtUi& ui, Program& program, MainWindowHooks hooks)
    : ui_(ui), program_(program), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("velmoraform"));
    // `environment_` is used in both the caption and the database line.
    environment_ = environmentName(environmentOf(program_));
    // The caption says which environment is open.
    setWindowTitle(
        QStringLiteral("Velmora 3.1 BUILD %1 - %2").arg(QLatin1String(kBuildText), environment_));
    setWindowIcon(programIcon());
    setFont(designFont());
    setAcceptDrops(true);

    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    // fitDesignToFont must run before buildClient and buildToolBar, which place controls by the
    // heights it computes. buildToolBar may then raise `design_.minWidth`, and only after that is
    // the least size measured.
    fitDesignToFont();
    buildMenus();
    buildClient();
    buildToolBar();
    // Laying the window out for a 0-by-0 size gives the smallest layout. Taking away the frame
    // sizes turns it into the least size of the client.
    const MainWindowLayout smallest = layoutMainWindow(0, 0, design_);
    const QSize least(smallest.width - design_.frameWidth, smallest.height - design_.frameHeight);
    client->setMinimumSize(least);
    // Through this filter every resize of the client runs FormResize.
    client->installEventFilter(this);
    // The menu bar sits above the central widget, so its height is added to the starting size.
    // restoreWindow may replace this size with the stored one.
    resize(least.width(), least.height() + menuBar()->sizeHint().height());
    restoreWindow(this, program_.registry(), kMainWindowPlacement);
    // The rule places the controls for this size now, not only on the next resize.
    FormResize();
    watchGuard();
    // refresh fills the drive list, the ticks and the enabled state from the core's model.
    refresh();
}

MainWindow::~MainWindow() = default;

// Each command is an action named for its member and owned by the window; it calls `handler` when
// triggered.
QAction* MainWindow::command(const char* name, const QString& text, void (MainWindow::*handler)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    File1 = file;
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(command("Collectfiledata1", tr("&Scan"), &MainWindow::Collectfiledata1Click));
    file->addAction(command("Viewlog1", tr("&View log"), &MainWindow::Viewlog1Click));
    file->addAction(command("Update1", tr("&Update"), &MainWindow::updatebrnClick));
    file->addAction(command("Restore1", tr("&Restore..."), &MainWindow::Restore1Click));
    // Guard Finds starts disabled. showGuardStatus enables it once the guard reports any finds.
    guardFinds = command("GuardFinds1", tr("&Guard Finds"), &MainWindow::GuardFinds1Click);
    guardFinds->setEnabled(false);
    file->addAction(guardFinds);
    file->addSeparator();
    file->addAction(command("OpenPrefix1", tr("Open &prefix..."), &MainWindow::OpenPrefix1Click));
    file->addAction(command("OpenWindows1", tr("Open &Windows installation..."),
                            &MainWindow::OpenWindows1Click));
    // `recentEnd_` marks where fillRecentMenu inserts the recent environments, after the open
    // commands and before Exit.
    recentEnd_ = file->addSeparator();
    file->addAction(command("Exit1", tr("E&xit"), &MainWindow::Exit1Click));
    fillRecentMenu();
    // The recent entries are rebuilt each time the File menu opens, so they follow the list as it
    // is then.
    connect(file, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    // These two menu titles are commands themselves.
    menuBar()->addAction(command("Options1", tr("&Options"), &MainWindow::Options1Click));
    menuBar()->addAction(command("TrojanList1", tr("&Trojan List"), &MainWindow::TrojanList1Click));
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* using_ =
        command("UsingVelmora1", tr("&Using Velmora"), &MainWindow::UsingVelmora1Click);
    using_->setShortcut(QKeySequence(Qt::Key_F1));
    // This window's key: the scan dialog, open beside it, has a topic of its own.
    using_->setShortcutContext(Qt::WindowShortcut);
    help->addAction(using_);
    help->addAction(command("About1", tr("&About"), &MainWindow::About1Click));
}

void MainWindow::buildToolBar() {
    ToolBar = new QToolBar(client);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    // The design's width of 406. The loop below may widen the bar when the buttons need more.
    ToolBar->setGeometry(0, 0, 406, toolButtonHeight_ + 5);
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(32, 32));
    struct Button {
        const char* name;
        const char* caption;
        const char* description;
        const char* theme;
        const char* own;
        void (MainWindow::*handler)();
    };
    // QT_TR_NOOP only marks the captions and descriptions; tr() in the loop translates them.
    const Button buttons[] = {
        {"Collectfiledata1Btn", QT_TR_NOOP("&Scan"), QT_TR_NOOP("Scans the ticked drives"),
         "system-search", "scan", &MainWindow::Collectfiledata1Click},
        {"Options1Btn", QT_TR_NOOP("O&ptions"), QT_TR_NOOP("Changes the options"),
         "preferences-system", "options", &MainWindow::Options1Click},
        {"TrojanList1Btn", QT_TR_NOOP("Tro&jan List"),
         QT_TR_NOOP("Lists the trojans of the database"), "view-list-details", "trojanlist",
         &MainWindow::TrojanList1Click},
        {"UsingVelmora1Btn", QT_TR_NOOP("He&lp"), QT_TR_NOOP("Opens the help"), "help-contents",
         "help", &MainWindow::UsingVelmora1Click},
        {"updatebrn", QT_TR_NOOP("&Update"), QT_TR_NOOP("Looks for a newer database and program"),
         "system-software-update", "update", &MainWindow::updatebrnClick},
        {"Exit1Btn", QT_TR_NOOP("E&xit"), QT_TR_NOOP("Ends the program"), "application-exit",
         "exit", &MainWindow::Exit1Click},
    };
    for (const Button& b : buttons) {
        auto* button = new QToolButton(ToolBar);
        button->setObjectName(QLatin1String(b.name));
        button->setText(tr(b.caption));
        button->setIcon(toolIcon(QLatin1String(b.theme), QLatin1String(b.own)));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        // Each button is at least 56 pixels wide, or wider when its translated caption needs it.
        // Its height is the one computed by fitDesignToFont.
        button->setFixedSize(std::max(56, button->sizeHint().width()), toolButtonHeight_);
        describe(button, tr(b.description));
        connect(button, &QToolButton::clicked, this, b.handler);
        ToolBar->addWidget(button);
    }
    // The window is at least as wide as its tool bar with every button shown.
    const int toolsNeed = std::max(406, ToolBar->sizeHint().width());
    // Example: buttons needing 450 pixels give `toolsNeed` 450, and the window's least width
    // becomes at least 450 plus the frame.
    design_.minWidth = std::max(design_.minWidth, toolsNeed + design_.frameWidth);
    ToolBar->resize(toolsNeed, ToolBar->height());
}

void MainWindow::fitDesignToFont() {
    // The design's places hold at the design's font; a larger one moves everything below
    // the tool bar and the database line down by what they grew, and widens the group box
    // and the window as far as their captions need.
    const QFontMetrics metrics(font());
    const int textHeight = metrics.height();
    // Example: a text height of 20 gives tool buttons max(52, 56) = 56, lines max(17, 21) = 21 and
    // boxes 20, so `below_` is 4 + 4 = 8. A text height of 16 gives exactly 52, 17 and 16, and
    // `below_` stays 0.
    toolButtonHeight_ = std::max(52, 32 + textHeight + 4);
    lineHeight_ = std::max(17, textHeight + 1);
    boxHeight_ = std::max(16, textHeight);
    below_ = (toolButtonHeight_ - 52) + (lineHeight_ - 17);
    int widestBox = 0;
    // `caption` is a copy, not a reference, so remove() can strip the mnemonic marks before the
    // width is measured.
    for (QString caption : {tr("Scan local fixe&d drives"), tr("Scan local &removable drives"),
                            tr("Scan &network drives")}) {
        widestBox =
            std::max(widestBox, metrics.horizontalAdvance(caption.remove(QLatin1Char('&'))));
    }
    // The box's width is the widest caption plus the style's indicator, its spacing and 4 pixels,
    // and never less than the design's 200.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 4;
    boxWidth_ = std::max(200, widestBox + indicator);
    design_.groupWidth = std::max(225, boxWidth_ + 25);
    design_.panelHeight = std::max(18, textHeight + 2);
    design_.listTop = 101 + below_;
    // Each of the three check box rows grows by `boxStep` − 20, which pushes the status panel
    // down. For example, boxes 20 high give a step of 24 and add 12 pixels.
    design_.bevel4Top = 264 + below_ + 3 * (std::max(20, boxHeight_ + 4) - 20);
}

void MainWindow::buildClient() {
    // The line and the database label move down by however much the tool bar grew beyond 52.
    Bevel2 = bevel(client, "Bevel2", QFrame::HLine, 6, 64 + toolButtonHeight_ - 52, 393, 9);
    databaseLine_ = tr("database info");
    databaseinfo = new QLabel(client);
    databaseinfo->setObjectName(QStringLiteral("databaseinfo"));
    databaseinfo->setGeometry(5, 71 + toolButtonHeight_ - 52, 393, lineHeight_);
    databaseinfo->setAlignment(Qt::AlignCenter);
    databaseinfo->setToolTip(tr(kCopyHint));
    // A right click pops up `dbinfo` at the clicked point, mapped to screen coordinates.
    databaseinfo->setContextMenuPolicy(Qt::CustomContextMenu);
    describe(databaseinfo, tr(kCopyHint), tr("Database"));
    dbinfo = new QMenu(this);
    dbinfo->setObjectName(QStringLiteral("dbinfo"));
    dbinfo->addAction(command("Copy2", tr("&Copy to Clipboard"), &MainWindow::Copy2Click));
    connect(databaseinfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { dbinfo->popup(databaseinfo->mapToGlobal(at)); });
    Bevel3 = bevel(client, "Bevel3", QFrame::HLine, 6, 89 + below_, 393, 9);

    drivescanlist = new QListWidget(client);
    drivescanlist->setObjectName(QStringLiteral("drivescanlist"));
    drivescanlist->setGeometry(5, design_.listTop, 168, 160);
    drivescanlist->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    drivescanlist->setSelectionMode(QAbstractItemView::SingleSelection);
    describe(drivescanlist, tr("Tick the drives to scan: Space or Enter ticks the current one."),
             tr("Drives"));
    connect(drivescanlist, &QListWidget::itemClicked, this, &MainWindow::drivescanlistClick);
    // Space and Enter tick the current row as a click does; the arrows only move.
    drivescanlist->installEventFilter(this);

    GroupBox1 = new QGroupBox(client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    const int boxStep = std::max(20, boxHeight_ + 4);
    // The group box's height grows by the same 3 × (`boxStep` − 20) as its rows.
    GroupBox1->setGeometry(176, 96 + below_, design_.groupWidth, 165 + 3 * (boxStep - 20));
    const auto box = [this, boxStep](const char* name, const QString& text, int y,
                                     void (MainWindow::*handler)()) {
        auto* check = new QCheckBox(text, GroupBox1);
        check->setObjectName(QLatin1String(name));
        // Design y values come in 20-pixel steps. 16, 36 and 56 become rows 0, 1 and 2, each
        // `boxStep` apart. A step of 24 puts them at 16, 40 and 64.
        check->setGeometry(12, 16 + (y - 16) / 20 * boxStep, boxWidth_, boxHeight_);
        describe(check, tr("Ticks every drive of this kind"));
        connect(check, &QCheckBox::clicked, this, handler);
        return check;
    };
    scannormal =
        box("scannormal", tr("Scan local fixe&d drives"), 16, &MainWindow::scannormalClick);
    scanremove =
        box("scanremove", tr("Scan local &removable drives"), 36, &MainWindow::scanremoveClick);
    scannet = box("scannet", tr("Scan &network drives"), 56, &MainWindow::scannetClick);

    // Bevel4 is created hidden at the panel's top and has no part in the visible layout.
    Bevel4 = bevel(client, "Bevel4", QFrame::NoFrame, 10, design_.bevel4Top, 50, 9);
    Bevel4->hide();

    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(0, design_.bevel4Top, 406, design_.panelHeight);
    // The ready light is green, and the busy light keeps TLED's default color. setstatus lights
    // exactly one of them.
    readyled = new TLED(Panel1);
    readyled->setObjectName(QStringLiteral("readyled"));
    readyled->move(4, 3);
    readyled->setColor(TLED::lcGreen);
    readyled->setToolTip(tr("Program is ready"));
    describe(readyled, readyled->toolTip(), tr("Ready light"));
    busyled = new TLED(Panel1);
    busyled->setObjectName(QStringLiteral("busyled"));
    busyled->move(19, 3);
    busyled->setToolTip(tr("Program is busy"));
    describe(busyled, busyled->toolTip(), tr("Busy light"));
    Bevel1 = bevel(Panel1, "Bevel1", QFrame::VLine, 35, 0, 2, 50);
    statustext = new QLabel(QStringLiteral("status"), Panel1);
    statustext->setObjectName(QStringLiteral("statustext"));
    statustext->setGeometry(38, 2, 362, design_.panelHeight - 3);
    statustext->setToolTip(tr(kCopyHint));
    statustext->setContextMenuPolicy(Qt::CustomContextMenu);
    describe(statustext, tr(kCopyHint), tr("Status"));
    // The guard's line shares the bar with the status line while a guard runs.
    guardstatus = new QLabel(Panel1);
    guardstatus->setObjectName(QStringLiteral("guardstatus"));
    // While the guard runs, FormResize moves this line into the right half of the bar.
    guardstatus->setGeometry(220, 2, 180, design_.panelHeight - 3);
    guardstatus->hide();
    StatusPopUp = new QMenu(this);
    StatusPopUp->setObjectName(QStringLiteral("StatusPopUp"));
    StatusPopUp->addAction(command("Copy1", tr("&Copy to Clipboard"), &MainWindow::Copy1Click));
    connect(statustext, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { StatusPopUp->popup(statustext->mapToGlobal(at)); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client && event->type() == QEvent::Resize) FormResize();
    if (watched == drivescanlist && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Space and Enter are swallowed even when there is no current row, so they never reach
            // the list itself.
            if (QListWidgetItem* item = drivescanlist->currentItem()) drivescanlistClick(item);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::FormResize() {
    const MainWindowDesign& design = design_;
    // The layout rule takes window sizes, so the frame is added to the client size here and taken
    // off again from its results.
    const MainWindowLayout layout = layoutMainWindow(client->width() + design.frameWidth,
                                                     client->height() + design.frameHeight, design);
    const int clientHeight = layout.height - design.frameHeight;
    const int clientWidth = layout.width - design.frameWidth;
    Bevel2->resize(layout.lineWidth, Bevel2->height());
    databaseinfo->resize(layout.lineWidth, databaseinfo->height());
    Bevel3->resize(layout.lineWidth, Bevel3->height());
    // The panel keeps to the bottom of the client across its whole width.
    Panel1->setGeometry(0, clientHeight - design.panelHeight, clientWidth, design.panelHeight);
    if (guardstatus->isVisible()) {
        // Example: a client 500 wide gives `half` 250. The status text is then 250 − 38 − 4 = 208
        // wide, and the guard's line starts at 250 and is 500 − 250 − 6 = 244 wide.
        const int half = clientWidth / 2;
        statustext->resize(half - statustext->x() - 4, statustext->height());
        guardstatus->setGeometry(half, guardstatus->y(), clientWidth - half - 6,
                                 guardstatus->height());
    } else {
        statustext->resize(clientWidth - statustext->x() - 6, statustext->height());
    }
    drivescanlist->resize(layout.listWidth, layout.listHeight);
    GroupBox1->move(layout.groupLeft, GroupBox1->y());
    // The label's width may have changed, so the database line is elided again.
    fitDatabaseLine();
}

void MainWindow::fitDatabaseLine() {
    const QString gap = QStringLiteral("  ");
    const QString full = databaseLine_ + gap + environment_;
    const QFontMetrics metrics = databaseinfo->fontMetrics();
    const int room = databaseinfo->contentsRect().width();
    QString text = full;
    if (metrics.horizontalAdvance(full) > room) {
        // The path gives way first, in its middle, then the environment altogether (the
        // caption still names it); the database's own words stay whole while they fit.
        const int left = room - metrics.horizontalAdvance(databaseLine_ + gap);
        // Example: with an average character width of 7, the path part is kept while at least 84
        // pixels remain for it. Otherwise only the database words are shown, elided at the right.
        text = left >= metrics.averageCharWidth() * 12
                   ? databaseLine_ + gap + metrics.elidedText(environment_, Qt::ElideMiddle, left)
                   : metrics.elidedText(databaseLine_, Qt::ElideRight, room);
    }
    databaseinfo->setText(text);
    // The tooltip always holds the whole unelided line.
    databaseinfo->setToolTip(full + QLatin1Char('\n') + tr(kCopyHint));
}

void MainWindow::refresh() {
    const MainWindowModel& model = program_.mainCommands().model();
    const int rows = static_cast<int>(model.drivescanlist.size());
    // takeItem removes rows from the end, and delete frees them. Rows beyond the model's count are
    // dropped, and the rest are reused so the current row stays.
    while (drivescanlist->count() > rows)
        delete drivescanlist->takeItem(drivescanlist->count() - 1);
    for (int i = 0; i < rows; ++i) {
        const DriveRow& row = model.drivescanlist[i];
        QListWidgetItem* item = drivescanlist->item(i);
        if (!item) {
            item = new QListWidgetItem(drivescanlist);
            // Ticks change only through the row's click, never on their own.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        // Text and tick are set only when they differ, which keeps unchanged rows from being
        // repainted.
        if (item->text() != qs(row.text)) item->setText(qs(row.text));
        const Qt::CheckState state = row.ticked ? Qt::Checked : Qt::Unchecked;
        if (item->data(Qt::CheckStateRole) != QVariant(state)) item->setCheckState(state);
    }
    // setChecked does not emit clicked, so this does not call the box handlers back into the core.
    scannormal->setChecked(model.scannormal);
    scanremove->setChecked(model.scanremove);
    scannet->setChecked(model.scannet);
    // The window stays closable while disabled (a close then waits for the scan to stop),
    // and the status bar keeps showing its lights.
    for (QWidget* control : std::initializer_list<QWidget*>{ToolBar, menuBar(), databaseinfo,
                                                            drivescanlist, GroupBox1}) {
        control->setEnabled(model.enabled);
    }
}

void MainWindow::setstatus(bool busy, const QString& text) {
    statustext->setText(text);
    // The ready and busy lights are always lit opposite to each other.
    readyled->setLit(!busy);
    busyled->setLit(busy);
}

void MainWindow::watchGuard() {
    guardWatch_ = new QFileSystemWatcher(this);
    const auto root = program_.prefix().root();
    // The folder tells when the guard's files appear; the files, when they change.
    guardWatch_->addPath(QString::fromStdString(root.string()));
    connect(guardWatch_, &QFileSystemWatcher::directoryChanged, this, &MainWindow::showGuardStatus);
    connect(guardWatch_, &QFileSystemWatcher::fileChanged, this, &MainWindow::showGuardStatus);
    showGuardStatus();
}

void MainWindow::showGuardStatus() {
    const auto root = program_.prefix().root();
    // Each call adds back any of the two files that exists but is missing from the watch list.
    for (const auto& file : {desktop::GuardLock::file(root), guardFindsFile(root)}) {
        const QString path = QString::fromStdString(file.string());
        // A file replaced or made anew drops out of the watch.
        if (std::filesystem::exists(file) && !guardWatch_->files().contains(path))
            guardWatch_->addPath(path);
    }
    const GuardStatus status = readGuardStatus(root);
    guardstatus->setText(coreText(status.line));
    guardstatus->setToolTip(coreText(status.last.empty() ? status.line : status.last));
    guardstatus->setAccessibleName(guardstatus->text());
    // The line is visible only while the guard runs. FormResize then splits the bar or gives the
    // status text its full width.
    guardstatus->setVisible(status.running);
    guardFinds->setEnabled(status.finds > 0);
    FormResize();
}

void MainWindow::GuardFinds1Click() {
    // The status is read again at the click, so the details are current. The dialog is modal.
    const GuardStatus status = readGuardStatus(program_.prefix().root());
    Tdetails details(QString::fromStdString(status.details), this);
    details.setWindowTitle(tr("Guard Finds"));
    details.exec();
}

void MainWindow::showDatabaseInfo(const QString& text) {
    databaseLine_ = text;
    fitDatabaseLine();
}

void MainWindow::showFromModel() {
    refresh();
    // `shownOnce_` lets closeEvent store the placement only for a window that was actually shown.
    shownOnce_ = true;
    show();
    raise();
}

void MainWindow::followScanDialogs() {
    Tscandlg* current = program_.scanCommands().scandlg.get();
    // A dialog is made only for a visible model that has none yet, keyed by the model's address.
    if (current && current->visible && !scanDialogs_.count(current)) {
        auto trojanDb = [this](const std::string& name) {
            // The Trojan database opens over whichever window is active, which may be the scan
            // dialog.
            if (hooks_.trojanDb) hooks_.trojanDb(QApplication::activeWindow(), name);
        };
        auto help = [this] {
            // A missing help hook, or one returning false, gives the message instead.
            if (!hooks_.help || !hooks_.help(HelpTopic::ScanDialog))
                ui_.information("The help document is not installed.");
        };
        auto* dialog = new ScanDialog(ui_, program_, *current, trojanDb, help, this);
        scanDialogs_[current] = dialog;
        dialog->show();
    }
    for (auto it = scanDialogs_.begin(); it != scanDialogs_.end();) {
        // Entries whose dialog has already gone are dropped. Those whose model is no longer
        // visible are closed for good and dropped. The rest are refreshed.
        if (!it->second) {
            it = scanDialogs_.erase(it);
        } else if (!it->first->visible) {
            it->second->closeForGood();
            it = scanDialogs_.erase(it);
        } else {
            it->second->refresh();
            ++it;
        }
    }
    refresh();
}

void MainWindow::followScanDialog(const Tscandlg& model) {
    if (ScanDialog* dialog = scanDialogOf(model)) dialog->refresh();
    refresh();
}

ScanDialog* MainWindow::scanDialogOf(const Tscandlg& model) const {
    const auto it = scanDialogs_.find(&model);
    // Gives nullptr when the model has no dialog of its own.
    return it == scanDialogs_.end() ? nullptr : it->second.data();
}

void MainWindow::endOfProgram() {
    // `closed_` makes closeEvent accept any later close at once.
    closed_ = true;
    // A dialog still open goes as if closed, and so stores its placement.
    for (auto& [model, dialog] : scanDialogs_) {
        if (dialog) dialog->closeForGood();
    }
    hide();
}

void MainWindow::runCommand(const std::function<void()>& command) {
    // Every core command runs through `ui_.run`, and the window then re-reads the model so its
    // controls match what the command changed.
    ui_.run(command);
    refresh();
}

void MainWindow::Collectfiledata1Click() {
    runCommand([this] { program_.mainCommands().Collectfiledata1Click(); });
}

void MainWindow::Options1Click() {
    // With no hook nothing happens, and no refresh follows, unlike runCommand.
    if (hooks_.options) ui_.run([this] { hooks_.options(this); });
}

void MainWindow::TrojanList1Click() {
    if (hooks_.trojanList) ui_.run([this] { hooks_.trojanList(this); });
}

void MainWindow::updatebrnClick() {
    runCommand([this] { program_.mainCommands().updatebrnClick(); });
}

void MainWindow::UsingVelmora1Click() {
    // The hook returns false when the help could not be opened, and that case gets the message.
    if (hooks_.help && hooks_.help(HelpTopic::Contents)) return;
    ui_.information("The help document is not installed.");
}

void MainWindow::About1Click() {
    Tabout about(this);
    about.exec();
}

void MainWindow::Viewlog1Click() {
    // The log in the program's own window, one at a time.
    runCommand([this] {
        program_.mainCommands().Viewlog1Click([this](const std::filesystem::path& file) {
            // The one window is reused while it exists. Because of WA_DeleteOnClose it deletes
            // itself when closed.
            if (!logWindow_) {
                logWindow_ = new LogWindow(file, this);
                logWindow_->setAttribute(Qt::WA_DeleteOnClose);
            }
            logWindow_->show();
            logWindow_->raise();
            logWindow_->activateWindow();
            return true;
        });
    });
}

void MainWindow::Restore1Click() {
    // The running command is checked before the hook, so the restore hook never starts during a
    // scan or a clean.
    if (program_.mainCommands().commandrunning) {
        ui_.information("Nothing can be restored while a scan or a clean runs.");
        return;
    }
    if (hooks_.restore) ui_.run([this] { hooks_.restore(this); });
}

bool MainWindow::refuseOpening() {
    // The program object goes with its session: not while one of its commands runs.
    bool updating = false;
    // Any child UpdateWindow still running counts, as does an open core call or a running main
    // command.
    for (const UpdateWindow* update : findChildren<UpdateWindow*>()) {
        updating = updating || update->running();
    }
    if (!ui_.inCoreCall() && !program_.mainCommands().commandrunning && !updating) return false;
    ui_.information(
        "Another environment cannot be opened while a scan, a clean or an update runs.");
    return true;
}

void MainWindow::OpenPrefix1Click() {
    if (refuseOpening() || !hooks_.open) return;
    if (auto request = choosePrefix(ui_, program_, this)) hooks_.open(std::move(*request));
}

void MainWindow::OpenWindows1Click() {
    if (refuseOpening() || !hooks_.open) return;
    if (auto request = chooseWindowsInstallation(ui_, program_, this))
        hooks_.open(std::move(*request));
}

void MainWindow::openRecent(const RecentEnvironment& environment) {
    if (refuseOpening() || !hooks_.open) return;
    // A prefix removed since would be made anew: only when the person says so.
    std::error_code ec;
    // symlink_status makes a dosdevices link count even when its target is gone. Only a prefix
    // with no dosdevices entry at all asks the question, and No leaves the environment unopened.
    if (!std::filesystem::exists(
            std::filesystem::symlink_status(environment.prefix / "dosdevices", ec)) &&
        !ui_.question(environment.prefix.string() + " holds no prefix. Make a new prefix there?"))
        return;
    hooks_.open(requestFor(environment));
}

void MainWindow::fillRecentMenu() {
    // The previous recent actions are removed from the menu and deleted before the list is
    // rebuilt.
    for (QAction* action : recentActions_) {
        File1->removeAction(action);
        delete action;
    }
    recentActions_.clear();
    if (!hooks_.recent) return;
    const RecentEnvironment open = environmentOf(program_);
    int number = 0;
    for (const RecentEnvironment& environment : hooks_.recent()) {
        // The open environment is skipped, and only listed entries are counted. Recent A (open), B
        // and C give "&1 B" and "&2 C".
        if (environment == open) continue;
        ++number;
        // Numbers as mnemonics: the captions are paths, whose letters would clash.
        auto* action = new QAction(
            QStringLiteral("&%1 ").arg(number) +
                environmentName(environment).replace(QLatin1Char('&'), QLatin1String("&&")),
            this);
        action->setObjectName(QStringLiteral("Recent%1").arg(number));
        connect(action, &QAction::triggered, this,
                [this, environment] { openRecent(environment); });
        File1->insertAction(recentEnd_, action);
        recentActions_.append(action);
    }
}

void MainWindow::Exit1Click() {
    close();
}

void MainWindow::Copy1Click() {
    QApplication::clipboard()->setText(statustext->text());
}

void MainWindow::Copy2Click() {
    // Copies the same whole line as the database tooltip, without eliding.
    QApplication::clipboard()->setText(databaseLine_ + QStringLiteral("  ") + environment_);
}

void MainWindow::drivescanlistClick(QListWidgetItem* item) {
    // The row index is taken from the item before the command runs, and refresh then sets the tick
    // from the model.
    const int row = drivescanlist->row(item);
    runCommand([this, row] { program_.mainCommands().drivescanlistClick(row); });
}

void MainWindow::scannormalClick() {
    // isChecked is read after the click has toggled the box. The refresh afterwards puts back the
    // model's value if the core did not take the change.
    const bool ticked = scannormal->isChecked();
    runCommand([this, ticked] { program_.mainCommands().scannormalClick(ticked); });
}

void MainWindow::scanremoveClick() {
    const bool ticked = scanremove->isChecked();
    runCommand([this, ticked] { program_.mainCommands().scanremoveClick(ticked); });
}

void MainWindow::scannetClick() {
    const bool ticked = scannet->isChecked();
    runCommand([this, ticked] { program_.mainCommands().scannetClick(ticked); });
}

void MainWindow::mdDropFilesFilesDroped(const std::vector<std::filesystem::path>& hostPaths) {
    runCommand([&] { program_.mainCommands().mdDropFilesFilesDroped(hostPaths); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // The drag is accepted only when the core takes drops and every URL is local. Otherwise the
    // cursor shows that no drop is possible.
    if (program_.mainCommands().takesDrops() && localFilesOnly(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!program_.mainCommands().takesDrops() || !localFilesOnly(event->mimeData())) return;
    event->acceptProposedAction();
    std::vector<std::filesystem::path> hostPaths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Each URL becomes a host path in local 8-bit bytes, the form the core's paths use.
        hostPaths.emplace_back(url.toLocalFile().toLocal8Bit().toStdString());
    }
    mdDropFilesFilesDroped(hostPaths);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once `closed_` is set, here or in endOfProgram, the close goes through at once.
    if (closed_) {
        event->accept();
        return;
    }
    // The event is ignored first. The window is closed later, or by a close that finds `closed_`
    // set.
    event->ignore();
    if (ui_.inCoreCall()) {
        // Stop what runs and close once it has returned.
        program_.mainCommands().stopRunningWork();
        if (!closePending_) {
            closePending_ = true;
            // Only one retry is queued however often the user closes. QPointer skips the retry if
            // the window is gone by then.
            ui_.whenIdle([self = QPointer<MainWindow>(this)] {
                if (!self) return;
                self->closePending_ = false;
                self->close();
            });
        }
        return;
    }
    // `closed_` is set before the core's close handlers run, so a close reached again from them is
    // accepted at once.
    closed_ = true;
    ui_.run([this] {
        program_.FormCloseQuery();
        // A window that was never shown does not overwrite the stored placement. A failed store is
        // only logged.
        if (shownOnce_ && !storeWindow(this, program_.registry(), kMainWindowPlacement)) {
            program_.WriteLog("Could not store the place of the main window");
        }
        program_.FormClose();
    });
}

}  // namespace velmora::gui
