// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/cleanpreview.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/windowgeometry.h"

namespace velmora::gui {

// Writes one block per plan: the name on its own line, then each change indented by two spaces. A
// plan with no changes gets one indented note, so every name has a line below it. A plan "X" with
// changes "a" and "b" gives "X\n  a\n  b\n".
QString CleanPreview::planText(const std::vector<ScanDlgCommands::PlannedClean>& plans) {
    QString text;
    for (const auto& plan : plans) {
        // Names and changes come from the core as local 8-bit strings.
        text += QString::fromLocal8Bit(plan.name) + QLatin1Char('\n');
        if (plan.changes.empty()) text += tr("  (nothing left to change)\n");
        for (const std::string& change : plan.changes)
            text += QStringLiteral("  ") + QString::fromLocal8Bit(change) + QLatin1Char('\n');
    }
    return text;
}

CleanPreview::CleanPreview(const std::vector<ScanDlgCommands::PlannedClean>& plans, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("cleanpreview"));
    setWindowTitle(tr("Before cleaning"));
    setFont(designFont());

    auto* intro = new QLabel(tr("Cleaning will make these c&hanges:"), this);
    intro->setObjectName(QStringLiteral("intro"));
    changes = new QPlainTextEdit(planText(plans), this);
    changes->setObjectName(QStringLiteral("changes"));
    changes->setReadOnly(true);
    // Without wrapping, each change stays on one line, and long paths scroll sideways.
    changes->setLineWrapMode(QPlainTextEdit::NoWrap);
    changes->setAccessibleName(tr("Changes"));
    changes->setAccessibleDescription(
        tr("Each trojan to clean and what cleaning it removes or changes"));
    // The &h shortcut of the label moves focus to the list.
    intro->setBuddy(changes);

    auto* buttons = new QDialogButtonBox(this);
    auto* cleanbtn = buttons->addButton(tr("C&lean"), QDialogButtonBox::AcceptRole);
    cleanbtn->setObjectName(QStringLiteral("cleanbtn"));
    // As the default button, Enter chooses Clean.
    cleanbtn->setDefault(true);
    cleanbtn->setAccessibleDescription(tr("Makes these changes"));
    auto* cancelbtn = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    cancelbtn->setObjectName(QStringLiteral("cancelbtn"));
    cancelbtn->setAccessibleDescription(tr("Changes nothing"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    // With stretch 1, the list takes all the height the label and the buttons leave.
    layout->addWidget(changes, 1);
    layout->addWidget(buttons);
    // Wide enough for a path at the window's font; taller lists scroll.
    const QFontMetrics metrics(font());
    // The minimum is 60 widths of "x" by 14 line heights of the dialog's font.
    setMinimumSize(metrics.horizontalAdvance(QLatin1Char('x')) * 60, metrics.height() * 14);
}

// Runs modally. Escape or closing the window gives Rejected, so only Clean returns true.
bool confirmClean(const std::vector<ScanDlgCommands::PlannedClean>& plans, QWidget* parent) {
    CleanPreview preview(plans, parent);
    return preview.exec() == QDialog::Accepted;
}

}  // namespace velmora::gui
