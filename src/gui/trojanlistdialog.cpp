// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/trojanlistdialog.h"

#include <algorithm>

#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>

#include "app/program.h"
#include "database/trojansearch.h"
#include "gui/accessible.h"
#include "gui/windowgeometry.h"
#include "settings/windowplacement.h"

namespace velmora::gui {

namespace {

QString qtext(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

QTextCharFormat textFormat(Qt::GlobalColor color, int points) {
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontPointSize(points);
    return format;
}

QString linkText(bool hover) {
    return QStringLiteral(
               "<a href=\"#online\" style=\"color: blue; text-decoration: %1\">"
               "%2</a>")
        .arg(hover ? QLatin1String("underline") : QLatin1String("none"),
             TrojanListDialog::tr("Go to online database"));
}

}  // namespace

// The dialog is made hidden and shown by exec; the caller applies the stored placement in between,
// so the size chosen below is what a stored size overrides.
TrojanListDialog::TrojanListDialog(Program& program, HelpViewer& help, QWidget* parent)
    : QDialog(parent), program_(program), help_(help) {
    setObjectName("tlist");
    setWindowTitle(tr("Trojan List"));

    // Rows are filled at the constructor's end from the loaded table, in table order, so a row
    // number is also the index into `program_.trojans().trojan`.
    trojanlist = new QListWidget(this);
    trojanlist->setObjectName("trojanlist");
    // The design's sizes are the least; a larger font or a longer caption grows them.
    trojanlist->setMinimumSize(203, 254);
    // The list and the link share a 13-pixel font, while the other controls keep the dialog's
    // font.
    QFont listFont = font();
    listFont.setPixelSize(13);
    trojanlist->setFont(listFont);
    trojanlist->setUniformItemSizes(true);
    // The viewport gets mouse presses, which turn on the hint. The list itself gets key and focus
    // events, which drive `keyMoving_` and the Space/Enter choice in eventFilter.
    trojanlist->viewport()->installEventFilter(this);
    trojanlist->installEventFilter(this);
    connect(trojanlist, &QListWidget::itemClicked, this, &TrojanListDialog::trojanlistClick);
    // `setCurrentRow` in quicksearchFor also fires this signal, but `keyMoving_` is then false, so
    // the description is built once, by quicksearchFor's own call.
    connect(trojanlist, &QListWidget::currentRowChanged, this, [this] {
        // Moving with the keys chooses an item as a click does; the row Qt makes current
        // when the list takes the focus chooses nothing.
        if (keyMoving_) trojanlistClick();
    });

    display = new QTextEdit(this);
    display->setObjectName("display");
    display->setMinimumSize(340, 254);
    display->setReadOnly(true);

    describe(trojanlist, tr("Choose a trojan to see its description"), tr("Trojans"));
    describe(display, tr("The chosen trojan's dates and description"), tr("Description"));

    auto* StaticText1 = new QLabel(tr("&Quick Search:"), this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setMinimumSize(72, 17);
    quicksearch = new QLineEdit(this);
    quicksearch->setObjectName("quicksearch");
    // setText in search is cut to these 20 characters as well, which is why search passes the
    // whole name on separately.
    quicksearch->setMaxLength(20);
    // Room for a good part of its 20 characters at any font.
    quicksearch->setMinimumSize(
        std::max(121, quicksearch->fontMetrics().averageCharWidth() * 16 + 8), 21);
    StaticText1->setBuddy(quicksearch);
    describe(quicksearch, tr("Chooses the first trojan whose name begins so"));
    connect(quicksearch, &QLineEdit::textChanged, this, &TrojanListDialog::quicksearchChange);

    // Eventfilter redraws the text with underline on Enter and without it on Leave.
    ProUrlLabel1 = new QLabel(linkText(false), this);
    ProUrlLabel1->setObjectName("ProUrlLabel1");
    QFont linkFont = font();
    linkFont.setPixelSize(13);
    ProUrlLabel1->setFont(linkFont);
    ProUrlLabel1->setTextFormat(Qt::RichText);
    ProUrlLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
    ProUrlLabel1->setToolTip(onlineUrl_);
    ProUrlLabel1->setMinimumSize(132, 16);
    ProUrlLabel1->installEventFilter(this);
    describe(ProUrlLabel1, tr("Opens the online trojan database"), tr("Go to online database"));
    connect(ProUrlLabel1, &QLabel::linkActivated, this, &TrojanListDialog::ProUrlLabel1Click);

    auto* Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    auto* closebtn = new QPushButton(tr("&Close"), this);
    closebtn->setObjectName("closebtn");
    closebtn->setMinimumSize(75, 25);
    // With no auto-default button, Return in the search field does not press Close and end the
    // dialog.
    closebtn->setAutoDefault(false);
    describe(closebtn, tr("Closes the trojan list"));
    connect(closebtn, &QPushButton::clicked, this, &TrojanListDialog::accept);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { help_.openHelp(HelpTopic::TrojanList); });

    // The design's places: the list beside the description, the search and the link below,
    // a line, and Close in the middle under it.
    auto* panes = new QHBoxLayout;
    panes->setContentsMargins(2, 3, 4, 0);
    panes->setSpacing(0);
    panes->addWidget(trojanlist);
    panes->addWidget(display, 1);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 0, 4, 0);
    searchRow->setSpacing(0);
    searchRow->addWidget(StaticText1);
    searchRow->addSpacing(2);
    searchRow->addWidget(quicksearch);
    // Spare width is split between the gap before the link and the gap after it, 118 to 98.
    searchRow->addStretch(118);
    searchRow->addWidget(ProUrlLabel1);
    searchRow->addStretch(98);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(closebtn);
    closeRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 3);
    layout->setSpacing(9);
    layout->addLayout(panes, 1);
    layout->addLayout(searchRow);
    layout->addWidget(Bevel1);
    layout->addLayout(closeRow);
    // The layout keeps the controls' least sizes; the window opens at the design's size or
    // what a larger font needs.
    // A screen narrower than the design (a large scale on a small one) takes from the
    // description, which wraps, so that the whole window stays in sight.
    const int spare = availableAreaFor(QRect(pos(), QSize(549, 338))).width() - 16 - 549;
    if (spare < 0) display->setMinimumWidth(std::max(160, 340 + spare));
    resize(layout->minimumSize().expandedTo(QSize(std::min(549, 549 + spare), 338)));

    for (const ttrojanrec& trojan : program_.trojans().trojan) {
        auto* item = new QListWidgetItem(qtext(trojan.name), trojanlist);
        // With uniform item sizes, every row is 16 pixels high whatever the font.
        item->setSizeHint(QSize(0, 16));
    }
}

void TrojanListDialog::trojanlistClick() {
    const int index = trojanlist->currentRow();
    // Currentrow is -1 when no row is current; the bound against the table's count keeps the index
    // valid before it is cast to size_t.
    if (index < 0 || index >= program_.trojans().count()) return;
    const ttrojanrec& trojan = program_.trojans().trojan[static_cast<size_t>(index)];
    program_.mainCommands().setstatus(true, "Retrieving trojan information for " + trojan.name);
    hint_ = qtext(trojan.name);
    // Before the first press on the list, the name is only kept and no tooltip is shown.
    if (hints_) trojanlist->setToolTip(hint_);

    const TrojanInfo info = trojaninfo(trojan);
    display->clear();
    QTextCursor cursor(display->document());
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    cursor.setBlockFormat(left);
    // This sets the empty first block's own character format too, so the dates' line is gray at 8
    // points even when `info.dates` is empty.
    cursor.setBlockCharFormat(textFormat(Qt::gray, 8));
    cursor.insertText(qtext(info.dates), textFormat(Qt::gray, 8));
    cursor.insertBlock(left, textFormat(Qt::black, 10));
    QString description = qtext(info.description);
    // Each remaining line feed becomes a paragraph of its own; a carriage return would otherwise
    // stay in the text.
    description.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cursor.insertText(description, textFormat(Qt::black, 10));
    // This scrolls to the top, so a long description shows its beginning rather than its end.
    display->moveCursor(QTextCursor::Start);

    // It pairs with the busy status set at the start, and is reached whenever a trojan is
    // described.
    program_.mainCommands().setstatus(false, "Ready.");
}

void TrojanListDialog::setOnlineDatabaseUrl(const QString& url) {
    onlineUrl_ = url;
    ProUrlLabel1->setToolTip(url);
}

void TrojanListDialog::ProUrlLabel1Click() {
    // With no address, a message says so rather than opening an empty URL.
    if (onlineUrl_.isEmpty()) {
        program_.ui().information(kNoOnlineDatabase);
        return;
    }
    help_.openLink(QUrl(onlineUrl_));
}

void TrojanListDialog::trojanlistMouseDown() {
    hints_ = true;
    trojanlist->setToolTip(hint_);
}

// The text goes through the local 8-bit encoding, the same one qtext reads names with, so it is
// compared with the table's names in their own bytes.
void TrojanListDialog::quicksearchChange(const QString& text) {
    quicksearchFor(text.toLocal8Bit().toStdString());
}

void TrojanListDialog::quicksearchFor(const std::string& text) {
    // An emptied field neither beeps nor changes the chosen trojan.
    if (text.empty()) return;
    const int index = velmora::quicksearch(program_.trojans(), text);
    // A negative index means no trojan's name begins so: a beep, and the current row stays.
    if (index < 0) {
        program_.ui().beep();
        return;
    }
    trojanlist->setCurrentRow(index);
    trojanlistClick();
}

void TrojanListDialog::search(const std::string& name) {
    {
        // Blocking the field's signals stops setText from running a second search with the text
        // cut to 20 characters.
        const QSignalBlocker block(quicksearch);
        quicksearch->setText(qtext(name));  // the field keeps its 20 characters
        // This shows the start of a long name rather than its end.
        quicksearch->home(false);
    }
    quicksearchFor(name);
}

bool TrojanListDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == trojanlist->viewport() && event->type() == QEvent::MouseButtonPress)
        trojanlistMouseDown();
    if (watched == trojanlist) {
        if (event->type() == QEvent::KeyPress) {
            keyMoving_ = true;
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Space and Enter choose the current row, also the one focus made current.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                trojanlistClick();
                // Consuming the key keeps the list from handling it again.
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusOut) {
            // A key released or the focus lost ends the key's move, so a later focus-in's current
            // row chooses nothing.
            keyMoving_ = false;
        }
    }
    if (watched == ProUrlLabel1 &&
        (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        ProUrlLabel1->setText(linkText(event->type() == QEvent::Enter));
    }
    return QDialog::eventFilter(watched, event);
}

void TrojanListDialog::keyPressEvent(QKeyEvent* event) {
    // Escape presses Close, which closes with OK.
    if (event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void runTrojanList(Program& program, HelpViewer& help, QWidget* parent, const std::string& search) {
    TrojanListDialog tlist(program, help, parent);
    // The placement is applied before the search, so the search's choice is made in a window
    // already at its stored size.
    restoreWindow(&tlist, program.registry(), kTrojanListPlacement);
    if (!search.empty()) tlist.search(search);
    tlist.exec();
    // The place is stored however the dialog was closed; only a failed write is logged.
    if (!storeWindow(&tlist, program.registry(), kTrojanListPlacement))
        program.WriteLog("Could not store the place of the trojan list");
}

}  // namespace velmora::gui
