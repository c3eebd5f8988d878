// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/scandialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <climits>

#include "app/program.h"
#include "gui/accessible.h"
#include "gui/cleanpreview.h"
#include "gui/coretext.h"
#include "gui/detailsdialog.h"
#include "gui/qtui.h"
#include "gui/scananimation.h"
#include "gui/windowgeometry.h"
#include "settings/windowplacement.h"

namespace velmora::gui {

namespace {

// Model texts are std::string in the local 8-bit encoding. Passing the size keeps any embedded
// null and avoids a strlen.
QString qs(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The geometry is the design's place. Once layOut installs its layouts, they take over the
// placing.
template <typename T>
T* place(T* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = place(new QLabel(text, parent), name, x, y, w, h);
    l->setAlignment(align);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                    int h) {
    auto* b = place(new QPushButton(text, parent), name, x, y, w, h);
    // Turning off auto-default stops Enter from pressing whichever button happens to have focus.
    b->setAutoDefault(false);
    return b;
}

QProgressBar* gauge(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* g = place(new QProgressBar(parent), name, x, y, w, h);
    g->setTextVisible(false);
    g->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #0000c0; }"));
    return g;
}

// QProgressBar takes int, so each long is clamped into int range. A maximum below the minimum is
// raised to it, e.g. min 0 and max -5 give the range 0..0, never an inverted one.
void showGauge(QProgressBar* bar, const Gauge& gauge) {
    const auto clamp = [](long value) {
        return static_cast<int>(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value);
    };
    bar->setRange(clamp(gauge.min), clamp(gauge.max > gauge.min ? gauge.max : gauge.min));
    bar->setValue(clamp(gauge.position));
    bar->setVisible(gauge.visible);
}

}  // namespace

// The hints give a title bar without the window's own buttons. The dialog is modeless, so the rest
// of the program stays usable during the scan.
ScanDialog::ScanDialog(QtUi& ui, Program& program, Tscandlg& model,
                       std::function<void(const std::string&)> trojanDb, std::function<void()> help,
                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(ui),
      program_(program),
      model_(model),
      trojanDb_(std::move(trojanDb)),
      help_(std::move(help)) {
    setObjectName(QStringLiteral("scandlg"));
    setFont(designFont());
    setModal(false);

    // The controls are created at the design's coordinates. layOut depends on every one of them
    // existing, and it finds the captions by object name.
    Animate = new ScanAnimation(this);
    Animate->move(7, 5);
    progress = gauge(this, "progress", 68, 26, 317, 13);
    scanfileinfo = label(this, "scanfileinfo", "", 68, 7, 317, 17);
    Panel1 = place(new QFrame(this), "Panel1", 7, 80, 378, 222);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    // Captions grow away from their values when the face is wider than the design's.
    label(Panel1, "StaticText1", tr("Statistics"), 139, 5, 100, 17, Qt::AlignCenter);
    auto* bevel = place(new QFrame(Panel1), "Bevel1", 11, 22, 357, 11);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    label(Panel1, "statictext10", tr("Files scanned:"), 2, 32, 81, 17, right);
    label(Panel1, "statictext11", tr("Elapsed time:"), 2, 50, 81, 17, right);
    label(Panel1, "statictext12", tr("Trojans found:"), 2, 85, 81, 17, right);
    filesscanned = label(Panel1, "filesscanned", " ", 83, 32, 286, 17);
    elapsedtime = label(Panel1, "elapsedtime", " ", 83, 50, 286, 17);
    trojansfound = label(Panel1, "trojansfound", " ", 83, 85, 286, 17);
    CancelBtn = button(this, "CancelBtn", tr("&Stop"), 110, 311, 75, 25);
    trojansfoundlist = place(new QListWidget(Panel1), "trojansfoundlist", 8, 104, 185, 105);
    trojansfoundlist->setSortingEnabled(false);
    trojansfoundlist->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stop turns into Close: the clean buttons keep other letters.
    cleanbtn = button(Panel1, "cleanbtn", tr("C&lean Selected"), 240, 107, 81, 25);
    cleanallbtn = button(Panel1, "cleanallbtn", tr("Clean &All"), 240, 132, 81, 25);
    minbtn = button(this, "minbtn", tr("&Minimize"), 206, 311, 75, 25);
    detailsbtn = button(Panel1, "detailsbtn", tr("&Details"), 240, 157, 81, 25);
    label(Panel1, "StaticText2", tr("Time left:"), 2, 68, 81, 17, right);
    timeleft = label(Panel1, "timeleft", " ", 83, 68, 286, 17);
    tinfodbbtn = button(this, "tinfodbbtn", tr("&Trojan DB"), 247, 262, 81, 25);
    dprogress = gauge(this, "dprogress", 68, 61, 317, 13);
    arcfile = label(this, "arcfile", "", 69, 44, 316, 17);
    // layOut must run after every control exists. describe then gives each one its accessible
    // texts.
    layOut();
    describe(Animate, tr("Moves while the scan runs"), tr("Scan animation"));
    describe(progress, tr("How much of the scan is done"), tr("Progress"));
    describe(dprogress, tr("How much of the compressed file is unpacked"), tr("Archive progress"));
    describe(scanfileinfo, tr("The folder or file being scanned"), tr("Scanning"));
    describe(arcfile, tr("The member of the compressed file being scanned"), tr("Archive member"));
    describe(filesscanned, tr("Files scanned"), tr("Files scanned"));
    describe(elapsedtime, tr("Elapsed time"), tr("Elapsed time"));
    describe(timeleft, tr("Time left"), tr("Time left"));
    describe(trojansfound, tr("Trojans found"), tr("Trojans found"));
    describe(trojansfoundlist, tr("The trojans found; choose one to clean it"),
             tr("Trojans found"));
    describe(CancelBtn, tr("Stops the scan, or closes the window once it ended"));
    describe(cleanbtn, tr("Cleans the chosen trojan"));
    describe(cleanallbtn, tr("Cleans every trojan found"));
    describe(minbtn, tr("Minimizes the program's windows"));
    describe(detailsbtn, tr("Shows where each trojan was found"));
    describe(tinfodbbtn, tr("Shows the chosen trojan in the trojan list"));

    // Each button only forwards to its Click method. The core commands run there, through
    // runCommand.
    connect(CancelBtn, &QPushButton::clicked, this, &ScanDialog::CancelBtnClick);
    // A click re-checks the clean buttons even on the line already chosen; the keys choose
    // through the current row.
    connect(trojansfoundlist, &QListWidget::currentRowChanged, this,
            &ScanDialog::trojansfoundlistClick);
    connect(trojansfoundlist, &QListWidget::itemClicked, this, &ScanDialog::trojansfoundlistClick);
    connect(cleanbtn, &QPushButton::clicked, this, &ScanDialog::cleanbtnClick);
    connect(cleanallbtn, &QPushButton::clicked, this, &ScanDialog::cleanallbtnClick);
    connect(minbtn, &QPushButton::clicked, this, &ScanDialog::minbtnClick);
    connect(detailsbtn, &QPushButton::clicked, this, &ScanDialog::detailsbtnClick);
    connect(tinfodbbtn, &QPushButton::clicked, this, &ScanDialog::tinfodbbtnClick);

    // The dialog's own topic, also while the main window is disabled by its scan.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        if (help_) help_();
    });

    // The place stored under kScanDialogPlacement is restored here and written back by
    // closeForGood. refresh then fills every control from the model.
    restoreWindow(this, program_.registry(), kScanDialogPlacement);
    refresh();
}

// A dialog is current only while the scan commands' scandlg is this dialog's model. Once a newer
// scan replaces it, this window belongs to an ended scan.
bool ScanDialog::isCurrent() const {
    return program_.scanCommands().scandlg.get() == &model_;
}

void ScanDialog::layOut() {
    // The design's sizes are the least each control gets; larger fonts and longer captions
    // make them grow, and the dialog with them.
    for (QProgressBar* bar : {progress, dprogress}) bar->setMinimumSize(317, 13);
    trojansfoundlist->setMinimumSize(185, 105);
    for (QPushButton* b : {cleanbtn, cleanallbtn, detailsbtn, tinfodbbtn})
        b->setMinimumSize(b->sizeHint().expandedTo(QSize(81, 25)));
    // Stop becomes Close: room for the wider of the two.
    CancelBtn->setText(tr("&Close"));
    const QSize closeSize = CancelBtn->sizeHint();
    CancelBtn->setText(tr("&Stop"));
    for (QPushButton* b : {CancelBtn, minbtn})
        b->setMinimumSize(b->sizeHint().expandedTo(closeSize).expandedTo(QSize(75, 25)));

    // Texts that change while the scan runs take the room they are given.
    for (QLabel* l : {scanfileinfo, arcfile, filesscanned, elapsedtime, timeleft, trojansfound})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* current = new QVBoxLayout;
    current->setSpacing(2);
    current->addWidget(scanfileinfo);
    current->addWidget(progress);
    current->addWidget(arcfile);
    current->addWidget(dprogress);
    auto* top = new QHBoxLayout;
    top->addWidget(Animate, 0, Qt::AlignTop);
    top->addLayout(current, 1);

    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(2);
    figures->setVerticalSpacing(1);
    figures->setColumnStretch(1, 1);
    // The caption labels are fetched by object name. Renaming any of them in the constructor would
    // make findChild return null here.
    const char* captions[] = {"statictext10", "statictext11", "StaticText2", "statictext12"};
    QLabel* values[] = {filesscanned, elapsedtime, timeleft, trojansfound};
    for (int row = 0; row < 4; ++row) {
        figures->addWidget(Panel1->findChild<QLabel*>(QLatin1String(captions[row])), row, 0);
        figures->addWidget(values[row], row, 1);
    }
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    for (QPushButton* b : {cleanbtn, cleanallbtn, detailsbtn}) buttons->addWidget(b);
    buttons->addSpacing(4);
    // tinfodbbtn was created on the dialog itself. It moves into the panel, whose layout now holds
    // it beside the clean buttons.
    tinfodbbtn->setParent(Panel1);
    buttons->addWidget(tinfodbbtn);
    buttons->addStretch();
    auto* found = new QHBoxLayout;
    found->addWidget(trojansfoundlist, 1);
    found->addSpacing(40);
    found->addLayout(buttons);
    found->addSpacing(40);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(8, 4, 8, 8);
    panel->addWidget(Panel1->findChild<QLabel*>(QStringLiteral("StaticText1")));
    panel->addWidget(Panel1->findChild<QFrame*>(QStringLiteral("Bevel1")));
    panel->addLayout(figures);
    panel->addLayout(found, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CancelBtn);
    bottom->addSpacing(20);
    bottom->addWidget(minbtn);
    bottom->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 5, 6, 5);
    layout->addLayout(top);
    layout->addWidget(Panel1, 1);
    layout->addLayout(bottom);
    // A fixed dialog: its size comes from its controls at this font, never from a drag, a
    // stored size or the length of a path shown.
    setFixedSize(layout->totalMinimumSize().expandedTo(QSize(391, 341)));
}

// refresh can be called any number of times. Every control is set from the model, so it only
// mirrors what the core last wrote.
void ScanDialog::refresh() {
    setWindowTitle(coreText(model_.caption));
    scanfileinfo->setText(coreText(model_.scanfileinfo));
    arcfile->setText(qs(model_.arcfile));
    filesscanned->setText(qs(model_.filesscanned));
    elapsedtime->setText(coreText(model_.elapsedtime));
    timeleft->setText(coreText(model_.timeleft));
    trojansfound->setText(qs(model_.trojansfound));
    showGauge(progress, model_.progress);
    showGauge(dprogress, model_.dprogress);
    if (model_.animating) {
        Animate->play();
    } else {
        Animate->stop();
    }
    CancelBtn->setText(coreText(model_.cancelcaption));
    cleanbtn->setEnabled(model_.cleanbtnEnabled);
    cleanallbtn->setEnabled(model_.cleanallbtnEnabled);
    detailsbtn->setEnabled(model_.detailsbtnEnabled);

    // Blocking signals stops clear, addItem and setCurrentRow from firing trojansfoundlistClick,
    // which would run a core command during a mere redisplay.
    const QSignalBlocker blocker(trojansfoundlist);
    const int count = static_cast<int>(model_.trojansfoundlist.size());
    // The list is rebuilt only when a count or text differs. For example, the same three names
    // leave the items, scroll position and current row untouched.
    bool same = trojansfoundlist->count() == count;
    for (int i = 0; same && i < count; ++i) {
        same = trojansfoundlist->item(i)->text() == qs(model_.trojansfoundlist[i]);
    }
    if (!same) {
        trojansfoundlist->clear();
        for (const std::string& name : model_.trojansfoundlist) trojansfoundlist->addItem(qs(name));
    }
    trojansfoundlist->setEnabled(model_.foundlistEnabled);
    // The model's selected index decides the row; a value of -1 clears the current row.
    if (trojansfoundlist->currentRow() != model_.selected) {
        trojansfoundlist->setCurrentRow(model_.selected);
    }
}

// Every core command goes through ui_.run. The refresh afterwards shows whatever the command
// changed in the model.
void ScanDialog::runCommand(const std::function<void()>& command) {
    ui_.run(command);
    refresh();
}

// Stop, Close, Esc and the window manager's close all arrive here. For the current scan, the core
// decides whether to stop it or close the window.
void ScanDialog::CancelBtnClick() {
    if (!isCurrent()) {
        // A dialog of an earlier scan: its scan has long ended.
        model_.visible = false;
        closeForGood();
        return;
    }
    runCommand([this] { program_.scanCommands().CancelBtnClick(); });
}

void ScanDialog::trojansfoundlistClick() {
    // The row is written into the model before the command runs, so the core reads the new choice.
    model_.selected = trojansfoundlist->currentRow();
    // An earlier scan's clean list is gone: its lines can only be chosen.
    if (isCurrent()) runCommand([this] { program_.scanCommands().trojansfoundlistClick(); });
}

// Returns true when the options ask for no question, or when the plan is empty. Otherwise it
// returns the answer given to confirmClean, which runs inside ui_.run.
bool ScanDialog::confirmed(bool all) {
    ScanDlgCommands& commands = program_.scanCommands();
    if (!commands.asksBeforeCleaning()) return true;
    const auto plans = commands.plannedClean(all);
    // Nothing left to clean: the command itself says so.
    if (plans.empty()) return true;
    bool yes = false;
    ui_.run([&] { yes = confirmClean(plans, this); });
    return yes;
}

void ScanDialog::cleanbtnClick() {
    // A stale dialog cannot clean, and a declined question stops the command.
    if (!isCurrent() || !confirmed(false)) return;
    runCommand([this] { program_.scanCommands().cleanbtnClick(); });
}

void ScanDialog::cleanallbtnClick() {
    if (!isCurrent() || !confirmed(true)) return;
    // Clean All runs through the main window's commands, not the scan commands.
    runCommand([this] { program_.mainCommands().cleanallbtnClick(); });
}

// Every visible top-level window is minimized, this dialog included.
void ScanDialog::minbtnClick() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) window->showMinimized();
    }
}

// The text is fetched from the core first. The details box is then shown modally, also inside
// ui_.run.
void ScanDialog::detailsbtnClick() {
    if (!isCurrent()) return;
    std::string text;
    ui_.run([&] { text = program_.scanCommands().detailsText(); });
    Tdetails details(qs(text), this);
    ui_.run([&] { details.exec(); });
}

// The name stays empty when no line is chosen or the index is out of range, e.g. a selected value
// of -1.
void ScanDialog::tinfodbbtnClick() {
    std::string name;
    if (model_.selected >= 0 && model_.selected < static_cast<int>(model_.trojansfoundlist.size()))
        name = model_.trojansfoundlist[model_.selected];
    if (trojanDb_) ui_.run([&] { trojanDb_(name); });
}

// Esc takes the same path as the Stop / Close button instead of just hiding the dialog.
void ScanDialog::reject() {
    CancelBtnClick();
}

void ScanDialog::closeEvent(QCloseEvent* event) {
    // Once closeForGood has begun, a real close passes through to QDialog.
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    // The window manager's close: the same as the Stop / Close button.
    event->ignore();
    CancelBtnClick();
}

// A second call does nothing. The window hides at once, but the placement is stored and the object
// deleted only when the UI is idle. The QPointer skips that work if the dialog is already gone,
// and a failed store is logged.
void ScanDialog::closeForGood() {
    if (closing_) return;
    closing_ = true;
    hide();
    // Not under a running core call: the window goes when the outermost call has returned.
    ui_.whenIdle([self = QPointer<ScanDialog>(this)] {
        if (!self) return;
        if (!storeWindow(self, self->program_.registry(), kScanDialogPlacement)) {
            self->program_.WriteLog("Could not store the place of the scan dialog");
        }
        self->deleteLater();
    });
}

}  // namespace velmora::gui
