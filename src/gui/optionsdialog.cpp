// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/optionsdialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/program.h"
#include "environment/paths.h"
#include "gui/addignore.h"
#include "gui/coretext.h"
#include "gui/editignore.h"
#include "update/updater.h"

namespace velmora::gui {

namespace {

// The model keeps text as std::string in the local 8-bit encoding; these two convert every edit,
// list line and spin text to and from it.
QString qtext(const std::string& text) {
    return QString::fromLocal8Bit(text);
}
std::string text8(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// The page's object name is what helpTopic compares ("Cleaning", "Update").
QWidget* page(const char* name, QLayout* layout) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    widget->setLayout(layout);
    return widget;
}

QLabel* label(const char* name, const QString& text) {
    auto* widget = new QLabel(text);
    widget->setObjectName(name);
    return widget;
}

// The size box takes any number while it is typed and brings it into range when editing
// ends; a text that is no number becomes the lowest value.
class RestrictkSpinBox : public QSpinBox {
  public:
    // Whatever the base spin box accepts stands. A text it rejects but that parses as an integer
    // becomes Intermediate, so a number out of range, such as one above kRestrictkMax, can still
    // be typed and waits for fixup. Any other text stays Invalid.
    QValidator::State validate(QString& input, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state != QValidator::Invalid) return state;
        bool number = false;
        input.toInt(&number);
        return number ? QValidator::Intermediate : state;
    }
    // Runs when editing ends on an Intermediate text; restrictkValue brings the number into range.
    void fixup(QString& input) const override {
        input = QString::number(restrictkValue(text8(input)));
    }
};

}  // namespace

// Order matters: the pages create the member widgets before describeControls looks them up.
// FormCreate then fills the model from the program's options, and showModel copies the model into
// the controls.
OptionsDialog::OptionsDialog(Program& program, HelpViewer& help, QWidget* parent)
    : QDialog(parent), program_(program), help_(help) {
    setObjectName("optionsdlg");
    setWindowTitle(tr("Options"));

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    // Mnemonics are unique among what shows at once: the tabs, Ok, Cancel and one page.
    PageControl1->addTab(generalPage(), tr("&General"));
    PageControl1->addTab(scanningPage(), tr("&Scanning"));
    PageControl1->addTab(cleaningPage(), tr("Clea&ning"));
    PageControl1->addTab(loggingPage(), tr("&Logging"));
    PageControl1->addTab(updatePage(), tr("&Update"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // button() turns autoDefault off; setting Ok as default afterwards makes it the only button
    // Enter presses.
    QPushButton* okbtn = button("okbtn", tr("&Ok"), &OptionsDialog::okbtnClick);
    // Enter confirms, from any control.
    okbtn->setDefault(true);
    buttons->addWidget(okbtn);
    cancelbtn = button("cancelbtn", tr("&Cancel"), &OptionsDialog::cancelbtnClick);
    buttons->addWidget(cancelbtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 8);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 opens the help topic of the tab shown at that moment.
    connect(f1, &QShortcut::activated, this, [this] { help_.openHelp(helpTopic()); });
    // Fixed, at the design's size or what the captions and every tab need at this font.
    PageControl1->setUsesScrollButtons(false);
    // The dialog is never smaller than 453 by 333; a larger font or longer captions grow it.
    setFixedSize(layout->sizeHint().expandedTo(QSize(453, 333)));

    describeControls();
    model_.FormCreate(program_.options());
    showModel();
}

void OptionsDialog::describeControls() {
    static const struct {
        const char* name;
        const char* description;
    } descriptions[] = {
        {"okbtn", QT_TR_NOOP("Keeps the changed options")},
        {"cancelbtn", QT_TR_NOOP("Closes without a change")},
        {"PageControl1", QT_TR_NOOP("The pages of options")},
        {"showsplash", QT_TR_NOOP("Shows the splash window while the program starts")},
        {"floppychk", QT_TR_NOOP("Scans the floppy drive when the program starts")},
        {"ombrixstart", QT_TR_NOOP("Starts the resident guard with the desktop")},
        {"resetbtn", QT_TR_NOOP("Forgets where the windows were and how large")},
        {"ignorelist", QT_TR_NOOP("File types, names and folders the scan passes over")},
        {"addbtn", QT_TR_NOOP("Adds an entry to the ignore list")},
        {"editbtn", QT_TR_NOOP("Changes the chosen entry")},
        {"rembtn", QT_TR_NOOP("Removes the chosen entry")},
        {"scanzips", QT_TR_NOOP("Looks inside compressed files")},
        {"scanstealth", QT_TR_NOOP("Scans hidden files that are programs")},
        {"backup", QT_TR_NOOP("Keeps a copy of every file a clean removes")},
        {"autoclean", QT_TR_NOOP("Cleans what a scan found without asking")},
        {"askclean",
         QT_TR_NOOP("Shows what Clean Selected and Clean All will change before they do")},
        {"logto", QT_TR_NOOP("Writes a log of every session")},
        {"logfileedit", QT_TR_NOOP("The log file")},
        {"fileopenbtn", QT_TR_NOOP("Chooses the log file")},
        {"restrict", QT_TR_NOOP("Keeps the log below a size")},
        {"restrictk", QT_TR_NOOP("The largest log, in kilobytes")},
        {"updatechk", QT_TR_NOOP("Looks for updates when the program starts")},
        {"useproxy", QT_TR_NOOP("Reaches the update server through a proxy")},
        {"usedefaultproxy", QT_TR_NOOP("Uses the desktop's proxy")},
        {"proxyserver", QT_TR_NOOP("The proxy's address")},
        {"proxyport", QT_TR_NOOP("The proxy's port")},
    };
    // Widgets are found by object name; a table name with no matching child is skipped.
    for (const auto& entry : descriptions) {
        if (auto* widget = findChild<QWidget*>(QLatin1String(entry.name)))
            widget->setAccessibleDescription(tr(entry.description));
    }
    // Controls without a caption of their own are named by the label before them.
    logfileedit->setAccessibleName(tr("Log file"));
    ignorelist->setAccessibleName(tr("Ignore files of type"));
    PageControl1->setAccessibleName(tr("Options pages"));
    restrictk->setAccessibleName(tr("Log size in kilobytes"));
    fileopenbtn->setAccessibleName(fileopenbtn->toolTip());
}

// clicked comes only from the person, not from setChecked. The tick is written to the model field
// first, then the optional rule runs, and every rule here re-shows the whole model.
QCheckBox* OptionsDialog::box(const char* name, const QString& caption,
                              bool OptionsDlgModel::*field, void (OptionsDialog::*rule)()) {
    auto* widget = new QCheckBox(caption);
    widget->setObjectName(name);
    connect(widget, &QCheckBox::clicked, this, [this, field, rule](bool checked) {
        model_.*field = checked;
        if (rule) (this->*rule)();
    });
    return widget;
}

// textEdited comes only from typing, not from setText, so showModel never writes back into the
// model.
QLineEdit* OptionsDialog::edit(const char* name, std::string OptionsDlgModel::*field) {
    auto* widget = new QLineEdit;
    widget->setObjectName(name);
    connect(widget, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { model_.*field = text8(text); });
    return widget;
}

// The clicked signal's bool is dropped; handlers take no argument.
QPushButton* OptionsDialog::button(const char* name, const QString& caption,
                                   void (OptionsDialog::*handler)()) {
    auto* widget = new QPushButton(caption);
    widget->setObjectName(name);
    // Enter presses Ok, the default button, and no other.
    widget->setAutoDefault(false);
    connect(widget, &QPushButton::clicked, this, handler);
    return widget;
}

QWidget* OptionsDialog::generalPage() {
    showsplash =
        box("showsplash", tr("Show s&plash screen at startup"), &OptionsDlgModel::showsplash);
    floppychk = box("floppychk", tr("Scan &floppy drive at startup"), &OptionsDlgModel::floppychk);
    ombrixstart = box("ombrixstart", tr("Run Ombri&x! at startup"), &OptionsDlgModel::ombrixstart);
    auto* layout = new QVBoxLayout;
    layout->addWidget(showsplash);
    layout->addWidget(floppychk);
    layout->addWidget(ombrixstart);
    layout->addStretch();
    layout->addWidget(button("resetbtn", tr("&Reset Saved Window Positions and Sizes"),
                             &OptionsDialog::resetbtnClick),
                      0, Qt::AlignLeft);
    return page("go", layout);
}

QWidget* OptionsDialog::scanningPage() {
    ignorelist = new QListWidget;
    ignorelist->setObjectName("ignorelist");
    // itemindex becomes -1 when nothing is selected, which editbtnClick checks through canEdit.
    connect(ignorelist, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = ignorelist->selectedItems();
        model_.itemindex = selected.isEmpty() ? -1 : ignorelist->row(selected.first());
    });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(button("addbtn", tr("&Add"), &OptionsDialog::addbtnClick));
    buttons->addWidget(button("editbtn", tr("&Edit"), &OptionsDialog::editbtnClick));
    buttons->addWidget(button("rembtn", tr("&Remove"), &OptionsDialog::rembtnClick));
    buttons->addStretch();
    auto* list = new QHBoxLayout;
    list->addWidget(ignorelist);
    list->addLayout(buttons);
    scanzips = box("scanzips", tr("Scan inside co&mpressed files"), &OptionsDlgModel::scanzips);
    scanstealth =
        box("scanstealth", tr("Scan for &hidden executables"), &OptionsDlgModel::scanstealth);
    auto* layout = new QVBoxLayout;
    QLabel* ignoreCaption = label("StaticText1", tr("&Ignore files of type:"));
    ignoreCaption->setBuddy(ignorelist);
    layout->addWidget(ignoreCaption);
    layout->addLayout(list);
    layout->addWidget(scanzips);
    layout->addWidget(scanstealth);
    return page("Scanning", layout);
}

QWidget* OptionsDialog::cleaningPage() {
    backup =
        box("backup", tr("Make a &backup instead of removing files"), &OptionsDlgModel::backup);
    autoclean = box("autoclean", tr("&Automatically clean trojans after scan"),
                    &OptionsDlgModel::autoclean);
    askclean = box("askclean", tr("As&k before cleaning"), &OptionsDlgModel::askclean);
    auto* layout = new QVBoxLayout;
    layout->addWidget(backup);
    layout->addWidget(autoclean);
    layout->addWidget(askclean);
    layout->addStretch();
    return page("Cleaning", layout);
}

QWidget* OptionsDialog::loggingPage() {
    // The four boxes with a rule (logto, restrict, useproxy, usedefaultproxy) change which other
    // controls are enabled.
    logto = box("logto", tr("Log &to"), &OptionsDlgModel::logto, &OptionsDialog::logtoClick);
    logfileedit = edit("logfileedit", &OptionsDlgModel::logfileedit);
    fileopenbtn = new QToolButton;
    fileopenbtn->setObjectName("fileopenbtn");
    fileopenbtn->setAutoRaise(true);
    fileopenbtn->setIcon(
        QIcon::fromTheme("document-open", style()->standardIcon(QStyle::SP_DirOpenIcon)));
    fileopenbtn->setToolTip(tr("Choose the log file"));
    connect(fileopenbtn, &QToolButton::clicked, this, &OptionsDialog::fileopenbtnClick);
    restrict = box("restrict", tr("&Restrict log file size to"), &OptionsDlgModel::restrict,
                   &OptionsDialog::restrictClick);
    restrictk = new RestrictkSpinBox;
    restrictk->setObjectName("restrictk");
    // The range and step come from the constants that restrictkValue also uses for clamping.
    restrictk->setRange(kRestrictkMin, kRestrictkMax);
    restrictk->setSingleStep(kRestrictkStep);
    // Every accepted value is written to the model at once; showModel blocks this signal while it
    // sets the value.
    connect(restrictk, &QSpinBox::valueChanged, this,
            [this](int value) { model_.restrictk = value; });

    auto* file = new QHBoxLayout;
    file->addWidget(logto);
    file->addWidget(logfileedit, 1);
    file->addWidget(fileopenbtn);
    auto* size = new QHBoxLayout;
    size->addWidget(restrict);
    size->addWidget(restrictk);
    size->addWidget(label("StaticText2", tr("K")));
    size->addStretch();
    auto* layout = new QVBoxLayout;
    layout->addLayout(file);
    layout->addLayout(size);
    layout->addStretch();
    return page("Logging", layout);
}

QWidget* OptionsDialog::updatePage() {
    updatechk = box("updatechk", tr("C&heck for updates at startup"), &OptionsDlgModel::updatechk);
    useproxy = box("useproxy", tr("Use &proxy"), &OptionsDlgModel::useproxy,
                   &OptionsDialog::useproxyClick);
    usedefaultproxy = box("usedefaultproxy", tr("Use &default proxy"),
                          &OptionsDlgModel::usedefaultproxy, &OptionsDialog::usedefaultproxyClick);
    proxyserver = edit("proxyserver", &OptionsDlgModel::proxyserver);
    proxyport = edit("proxyport", &OptionsDlgModel::proxyport);
    proxyport->setMaximumWidth(60);
    auto* address = new QHBoxLayout;
    address->addSpacing(20);
    QLabel* addressCaption = label("StaticText3", tr("&Address:"));
    addressCaption->setBuddy(proxyserver);
    address->addWidget(addressCaption);
    address->addWidget(proxyserver, 1);
    QLabel* portCaption = label("Label1", tr("Po&rt:"));
    portCaption->setBuddy(proxyport);
    address->addWidget(portCaption);
    address->addWidget(proxyport);
    // What the updater last did, and where it looks.
    updatemirrors = edit("updatemirrors", &OptionsDlgModel::updatemirrors);
    updatemirrors->setToolTip("Mirror addresses, separated by \";\", tried in order");
    QLabel* mirrorsLabel = label("mirrorslabel", "&Mirrors:");
    mirrorsLabel->setBuddy(updatemirrors);
    updatemirrors->setAccessibleName("Mirrors:");
    const std::filesystem::path folder =
        platform::hostPath(program_.prefix(), program_.localpath()).value_or("/nonexistent");
    const LastCheck last = readLastCheck(folder);
    QLabel* installed = label("installeddatabase", program_.databaseInfo().c_str());
    QLabel* checked = label(
        "lastcheck", last.time.empty() ? "Last check: never"
                                       : ("Last check: " + last.time + ": " + last.result).c_str());
    installed->setWordWrap(true);
    checked->setWordWrap(true);
    auto* mirrors = new QHBoxLayout;
    mirrors->addWidget(mirrorsLabel);
    mirrors->addWidget(updatemirrors, 1);
    auto* layout = new QVBoxLayout;
    layout->addWidget(updatechk);
    layout->addLayout(mirrors);
    layout->addWidget(installed);
    layout->addWidget(checked);
    layout->addSpacing(8);
    layout->addWidget(useproxy);
    layout->addWidget(usedefaultproxy);
    layout->addLayout(address);
    layout->addStretch();
    usedefaultproxy->setContentsMargins(20, 0, 0, 0);
    return page("Update", layout);
}

// Each control is set under a signal blocker, so showing the model never feeds back into it. Text
// is replaced only when it differs, so an edit's cursor stays put. The list is rebuilt from the
// model, and its selection is restored only when canEdit holds.
void OptionsDialog::showModel() {
    const auto tick = [](QCheckBox* widget, bool value) {
        const QSignalBlocker block(widget);
        widget->setChecked(value);
    };
    const auto text = [](QLineEdit* widget, const std::string& value, bool enabled) {
        const QSignalBlocker block(widget);
        if (widget->text() != qtext(value)) widget->setText(qtext(value));
        widget->setEnabled(enabled);
    };
    tick(showsplash, model_.showsplash);
    tick(floppychk, model_.floppychk);
    tick(ombrixstart, model_.ombrixstart);
    {
        const QSignalBlocker block(ignorelist);
        ignorelist->clear();
        for (const std::string& line : model_.ignorelist) ignorelist->addItem(qtext(line));
        if (model_.canEdit()) ignorelist->setCurrentRow(model_.itemindex);
    }
    tick(scanzips, model_.scanzips);
    tick(scanstealth, model_.scanstealth);
    tick(backup, model_.backup);
    tick(autoclean, model_.autoclean);
    tick(askclean, model_.askclean);
    tick(logto, model_.logto);
    text(logfileedit, model_.logfileedit, model_.logfileeditEnabled);
    fileopenbtn->setEnabled(model_.fileopenbtnEnabled);
    tick(restrict, model_.restrict);
    {
        const QSignalBlocker block(restrictk);
        restrictk->setValue(model_.restrictk);
        restrictk->setEnabled(model_.restrictkEnabled);
    }
    tick(updatechk, model_.updatechk);
    tick(useproxy, model_.useproxy);
    tick(usedefaultproxy, model_.usedefaultproxy);
    usedefaultproxy->setEnabled(model_.usedefaultproxyEnabled);
    text(proxyserver, model_.proxyserver, model_.proxyserverEnabled);
    text(proxyport, model_.proxyport, model_.proxyportEnabled);
    text(updatemirrors, model_.updatemirrors, true);
}

// Only the Cleaning and Update pages have topics of their own; General, Scanning and Logging fall
// to Options.
HelpTopic OptionsDialog::helpTopic() const {
    const QWidget* current = PageControl1->currentWidget();
    if (current && current->objectName() == "Cleaning") return HelpTopic::Cleaning;
    if (current && current->objectName() == "Update") return HelpTopic::Update;
    return HelpTopic::Options;
}

// Each rule handler lets the model adjust the dependent fields and enabled flags, then redraws
// everything.
void OptionsDialog::logtoClick() {
    model_.logtoClick();
    showModel();
}

void OptionsDialog::restrictClick() {
    model_.restrictClick();
    showModel();
}

void OptionsDialog::useproxyClick() {
    model_.useproxyClick();
    showModel();
}

void OptionsDialog::usedefaultproxyClick() {
    model_.usedefaultproxyClick();
    showModel();
}

void OptionsDialog::fileopenbtnClick() {
    QFileDialog OpenDialog1(this, tr("Select File/Path"));
    OpenDialog1.setObjectName("OpenDialog1");
    OpenDialog1.setOption(QFileDialog::DontUseNativeDialog);
    // A log file that does not exist yet may be named.
    OpenDialog1.setFileMode(QFileDialog::AnyFile);
    // Starts in the host folder of the log file's folder part, when that folder has a host path.
    if (const auto folder =
            platform::hostPath(program_.prefix(), platform::folderPart(model_.logfileedit))) {
        OpenDialog1.setDirectory(QFile::decodeName(folder->c_str()));
    }
    if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty()) return;
    const std::filesystem::path host(
        QFile::encodeName(OpenDialog1.selectedFiles().first()).toStdString());
    std::string message;
    // The chosen host file is turned back into a path inside the prefix. On failure the message is
    // shown and the model keeps its old log file.
    if (const auto path = chosenWindowsPath(program_.prefix(), host, &message)) {
        model_.logfileedit = *path;
        showModel();
    } else {
        program_.ui().information(message);
    }
}

void OptionsDialog::addbtnClick() {
    // The ignore dialogs change model_ directly, so the list is redrawn whether they were accepted
    // or not.
    AddIgnoreDialog addignore(program_, model_, help_, this);
    addignore.exec();
    showModel();
}

void OptionsDialog::editbtnClick() {
    // Does nothing without a valid selected entry.
    if (!model_.canEdit()) return;
    EditIgnoreDialog editignore(program_, model_, help_, this);
    editignore.exec();
    showModel();
}

void OptionsDialog::rembtnClick() {
    model_.rembtnClick();
    showModel();
}

void OptionsDialog::resetbtnClick() {
    // Nothing is reset unless the warning is confirmed with Ok.
    QMessageBox warndlg(QMessageBox::Warning, coreText(kResetCaption), coreText(kResetWarning),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
    warndlg.setObjectName("warndlg");
    if (warndlg.exec() != QMessageBox::Ok) return;
    const std::vector<std::string> failed = resetSavedPlacements(program_.registry());
    // Keys that could not be deleted are listed under HKEY_CURRENT_USER. The beep after them
    // follows every confirmed reset, even when some failed.
    if (!failed.empty()) {
        std::string text = "These saved window placements could not be deleted:";
        for (const std::string& key : failed) text += "\nHKEY_CURRENT_USER" + key;
        program_.ui().information(text);
    }
    program_.ui().beep();
}

void OptionsDialog::okbtnClick() {
    // What is typed in the spin edit counts, brought into range as when it loses the focus.
    model_.restrictk = restrictkValue(text8(restrictk->cleanText()));
    // Starts from the current options, so fields the model does not write keep their values.
    optionsrec options = program_.options();
    model_.okbtnClick(options);
    program_.changeOptions(options);
    done(QDialog::Accepted);
}

void OptionsDialog::cancelbtnClick() {
    // Cancel is reported to the main commands before the dialog ends.
    program_.mainCommands().cancelOptions();
    done(QDialog::Rejected);
}

// Escape goes through cancelbtn, so cancelOptions runs as for a click.
void OptionsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancelbtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A rejection that does not come through cancelbtn, such as closing the window, ends the dialog
// directly without cancelbtnClick.
void OptionsDialog::reject() {
    QDialog::done(QDialog::Rejected);
}

void runOptionsDialog(Program& program, HelpViewer& help, QWidget* parent) {
    // The dialog lives only inside the callback given to Options1Click, which receives whether it
    // was accepted.
    program.mainCommands().Options1Click([&] {
        OptionsDialog optionsdlg(program, help, parent);
        if (QScreen* screen = optionsdlg.screen()) {
            // Centres the dialog in the usable area of its screen before showing it.
            optionsdlg.move(screen->availableGeometry().center() - optionsdlg.rect().center());
        }
        return optionsdlg.exec() == QDialog::Accepted;
    });
}

}  // namespace velmora::gui
