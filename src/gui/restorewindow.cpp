// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/restorewindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/program.h"
#include "gui/coretext.h"
#include "gui/help.h"
#include "gui/windowgeometry.h"

namespace velmora::gui {

namespace {

// Date and trojan text from the core is decoded from the local 8-bit encoding and shown as stored,
// while the changes and state columns go through coreText.
QString qs(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

}  // namespace

RestoreWindow::RestoreWindow(Program& program, HelpViewer& help, QWidget* parent)
    : QDialog(parent), program_(program) {
    setObjectName(QStringLiteral("restoredlg"));
    setWindowTitle(tr("Restore"));
    setFont(designFont());

    auto* caption = new QLabel(tr("&Undo records of past cleans:"), this);
    caption->setObjectName(QStringLiteral("StaticText1"));
    records = new QTreeWidget(this);
    records->setObjectName(QStringLiteral("records"));
    records->setRootIsDecorated(false);
    records->setColumnCount(4);
    records->setHeaderLabels({tr("Date"), tr("Trojans"), tr("Changes kept"), tr("State")});
    records->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    records->setAccessibleName(tr("Undo records"));
    records->setAccessibleDescription(
        tr("Each clean's date, trojans, what it kept and whether it was restored"));
    caption->setBuddy(records);

    auto* buttons = new QDialogButtonBox(this);
    restorebtn = buttons->addButton(tr("&Restore"), QDialogButtonBox::ActionRole);
    restorebtn->setObjectName(QStringLiteral("restorebtn"));
    // Enter in the dialog presses Restore.
    restorebtn->setDefault(true);
    restorebtn->setAccessibleDescription(tr("Puts back what the chosen clean changed"));
    auto* closebtn = buttons->addButton(tr("&Close"), QDialogButtonBox::RejectRole);
    closebtn->setObjectName(QStringLiteral("closebtn"));
    closebtn->setAccessibleDescription(tr("Closes the window"));
    connect(restorebtn, &QPushButton::clicked, this, &RestoreWindow::restorebtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Restore can be pressed only while a record is selected.
    connect(records, &QTreeWidget::itemSelectionChanged, this,
            [this] { restorebtn->setEnabled(!records->selectedItems().isEmpty()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(records, 1);
    layout->addWidget(buttons);
    const QFontMetrics metrics(font());
    // The minimum size follows the font, at 70 'x' widths by 16 line heights; an 8-pixel 'x' and
    // 16-pixel lines give 560 by 256.
    setMinimumSize(metrics.horizontalAdvance(QLatin1Char('x')) * 70, metrics.height() * 16);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The lambda keeps a reference to help, so the viewer must outlive this dialog.
    connect(f1, &QShortcut::activated, this, [&help] { help.openHelp(HelpTopic::Cleaning); });

    showRecords();
}

void RestoreWindow::showRecords() {
    // rows_ is kept in the same order as the tree's top-level items, so an item's index in the
    // tree finds its RestoreRow.
    rows_ = restoreRows(program_.undoRecords());
    records->clear();
    for (const RestoreRow& row : rows_) {
        auto* item = new QTreeWidgetItem(
            records, {qs(row.date), qs(row.trojans), coreText(row.changes), coreText(row.state)});
        item->setToolTip(1, qs(row.trojans));
    }
    // The first record is made current so Restore works without a click; with no records the
    // button stays disabled.
    if (!rows_.empty()) records->setCurrentItem(records->topLevelItem(0));
    restorebtn->setEnabled(!rows_.empty());
}

void RestoreWindow::restorebtnClick() {
    const int index = records->indexOfTopLevelItem(records->currentItem());
    // indexOfTopLevelItem gives -1 when nothing is current, so this check returns without doing
    // anything.
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    // The row is copied because showRecords() replaces rows_ after the restore.
    const RestoreRow row = rows_[static_cast<size_t>(index)];
    UiPort& ui = program_.ui();
    // A record marked unfinished is not restored; the user only gets a message explaining it.
    if (row.unfinished) {
        ui.information(unfinishedRestoreText(row));
        return;
    }
    if (!ui.question(restoreQuestion(row))) return;
    std::vector<std::string> steps;
    // restoreUndo fills steps, and those steps are then listed in the result message.
    const auto result = program_.restoreUndo(row.name, &steps);
    ui.information(restoreResultText(result, steps));
    // The list is reloaded so the restored record's state column shows the change.
    showRecords();
}

void runRestoreWindow(Program& program, HelpViewer& help, QWidget* parent) {
    RestoreWindow restoredlg(program, help, parent);
    // exec() blocks until the dialog closes, and the dialog is destroyed when this function
    // returns.
    restoredlg.exec();
}

}  // namespace velmora::gui
