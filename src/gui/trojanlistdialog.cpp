// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/trojanlistdialog.h"

#include <algorithm>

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

TrojanListDialog::TrojanListDialog(Program& program, HelpViewer& help, QWidget* parent)
    : QDialog(parent), program_(program), help_(help) {
    setObjectName("tlist");
    setWindowTitle(tr("Trojan List"));
    setFixedSize(549, 338);

    trojanlist = new QListWidget(this);
    trojanlist->setObjectName("trojanlist");
    trojanlist->setGeometry(2, 3, 203, 254);
    QFont listFont = font();
    listFont.setPixelSize(13);
    trojanlist->setFont(listFont);
    trojanlist->setUniformItemSizes(true);
    trojanlist->viewport()->installEventFilter(this);
    trojanlist->installEventFilter(this);
    connect(trojanlist, &QListWidget::itemClicked, this, &TrojanListDialog::trojanlistClick);
    connect(trojanlist, &QListWidget::currentRowChanged, this, [this] {
        // Moving with the keys chooses an item as a click does; the row Qt makes current
        // when the list takes the focus chooses nothing.
        if (keyMoving_) trojanlistClick();
    });

    display = new QTextEdit(this);
    display->setObjectName("display");
    display->setGeometry(205, 3, 340, 254);
    display->setReadOnly(true);

    describe(trojanlist, tr("Choose a trojan to see its description"), tr("Trojans"));
    describe(display, tr("The chosen trojan's dates and description"), tr("Description"));

    auto* StaticText1 = new QLabel(tr("&Quick Search:"), this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setGeometry(8, 271, 72, 17);
    quicksearch = new QLineEdit(this);
    quicksearch->setObjectName("quicksearch");
    quicksearch->setGeometry(80, 266, 121, 21);
    quicksearch->setMaxLength(20);
    // Fonts wider than the designed one keep the caption whole: the field then starts after
    // it and keeps its right edge.
    StaticText1->adjustSize();
    if (StaticText1->width() > 72) {
        const int left = StaticText1->x() + StaticText1->width() + 2;
        quicksearch->setGeometry(left, 266, 201 - left, 21);
    }
    StaticText1->setBuddy(quicksearch);
    describe(quicksearch, tr("Chooses the first trojan whose name begins so"));
    connect(quicksearch, &QLineEdit::textChanged, this, &TrojanListDialog::quicksearchChange);

    ProUrlLabel1 = new QLabel(linkText(false), this);
    ProUrlLabel1->setObjectName("ProUrlLabel1");
    ProUrlLabel1->setGeometry(319, 268, 132, 16);
    QFont linkFont = font();
    linkFont.setPixelSize(13);
    ProUrlLabel1->setFont(linkFont);
    ProUrlLabel1->setTextFormat(Qt::RichText);
    ProUrlLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
    ProUrlLabel1->setToolTip(onlineUrl_);
    ProUrlLabel1->adjustSize();
    ProUrlLabel1->installEventFilter(this);
    describe(ProUrlLabel1, tr("Opens the online trojan database"), tr("Go to online database"));
    connect(ProUrlLabel1, &QLabel::linkActivated, this, &TrojanListDialog::ProUrlLabel1Click);

    auto* Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 298, 545, 2);

    auto* closebtn = new QPushButton(tr("&Close"), this);
    closebtn->setObjectName("closebtn");
    // A longer caption widens the button to the left of its design's right edge.
    const int closeWidth = std::max(75, closebtn->sizeHint().width());
    closebtn->setGeometry(311 - closeWidth, 310, closeWidth, 25);
    closebtn->setAutoDefault(false);
    describe(closebtn, tr("Closes the trojan list"));
    connect(closebtn, &QPushButton::clicked, this, &TrojanListDialog::accept);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { help_.openHelp(HelpTopic::TrojanList); });

    for (const ttrojanrec& trojan : program_.trojans.trojan) {
        auto* item = new QListWidgetItem(qtext(trojan.name), trojanlist);
        item->setSizeHint(QSize(0, 16));
    }
}

void TrojanListDialog::trojanlistClick() {
    const int index = trojanlist->currentRow();
    if (index < 0 || index >= program_.trojans.count()) return;
    const ttrojanrec& trojan = program_.trojans.trojan[static_cast<size_t>(index)];
    program_.mainCommands().setstatus(true, "Retrieving trojan information for " + trojan.name);
    hint_ = qtext(trojan.name);
    if (hints_) trojanlist->setToolTip(hint_);

    const TrojanInfo info = trojaninfo(trojan);
    display->clear();
    QTextCursor cursor(display->document());
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    cursor.setBlockFormat(left);
    cursor.setBlockCharFormat(textFormat(Qt::gray, 8));
    cursor.insertText(qtext(info.dates), textFormat(Qt::gray, 8));
    cursor.insertBlock(left, textFormat(Qt::black, 10));
    QString description = qtext(info.description);
    description.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cursor.insertText(description, textFormat(Qt::black, 10));
    display->moveCursor(QTextCursor::Start);

    program_.mainCommands().setstatus(false, "Ready.");
}

void TrojanListDialog::setOnlineDatabaseUrl(const QString& url) {
    onlineUrl_ = url;
    ProUrlLabel1->setToolTip(url);
}

void TrojanListDialog::ProUrlLabel1Click() {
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

void TrojanListDialog::quicksearchChange(const QString& text) {
    quicksearchFor(text.toLocal8Bit().toStdString());
}

void TrojanListDialog::quicksearchFor(const std::string& text) {
    if (text.empty()) return;
    const int index = velmora::quicksearch(program_.trojans, text);
    if (index < 0) {
        program_.ui().beep();
        return;
    }
    trojanlist->setCurrentRow(index);
    trojanlistClick();
}

void TrojanListDialog::search(const std::string& name) {
    {
        const QSignalBlocker block(quicksearch);
        quicksearch->setText(qtext(name));  // the field keeps its 20 characters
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
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusOut) {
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
    restoreWindow(&tlist, program.registry(), kTrojanListPlacement);
    if (!search.empty()) tlist.search(search);
    tlist.exec();
    if (!storeWindow(&tlist, program.registry(), kTrojanListPlacement))
        program.WriteLog("Could not store the place of the trojan list");
}

}  // namespace velmora::gui
