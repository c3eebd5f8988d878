// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/updatewindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::gui {

// The updater is started at the end of the constructor, so every signal is connected before it can
// report.
UpdateWindow::UpdateWindow(const std::vector<std::string>& command,
                           std::function<void(int)> finished, QWidget* parent)
    : QDialog(parent), finished_(std::move(finished)) {
    setWindowTitle(tr("Update"));
    // Close deletes the window, and the destructor stops an updater still running.
    setAttribute(Qt::WA_DeleteOnClose);
    stage_ = new QLabel(tr("Starting the updater..."), this);
    stage_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setAccessibleName(tr("Progress"));
    result_ = new QLabel(this);
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    closebtn_ = new QPushButton(tr("&Close"), this);
    closebtn_->setAccessibleName(tr("Close"));
    closebtn_->setDefault(true);
    connect(closebtn_, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closebtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stage_);
    layout->addWidget(bar_);
    layout->addWidget(result_);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    connect(&process_, &QProcess::readyReadStandardOutput, this, &UpdateWindow::readLines);
    // Output left unread when the updater exits is parsed first, so its last result line is not
    // lost. A crash is reported as status 2.
    connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus how) {
        readLines();
        ended(how == QProcess::NormalExit ? code : 2);
    });
    connect(&process_, &QProcess::errorOccurred, this, [this, command](QProcess::ProcessError e) {
        // Only a failed start ends the window here; a run that did start ends through finished.
        if (e != QProcess::FailedToStart) return;
        result_->setText(tr("The updater %1 could not be started.")
                             .arg(QString::fromStdString(command.front())));
        ended(2);
    });
    QStringList arguments;
    for (size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
    // The caller's arguments come first and `--machine` last; `command.front()` is the program and
    // must exist.
    arguments << QStringLiteral("--machine");
    // Its messages for a terminal are of no use here: the window shows the result line.
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QString::fromStdString(command.front()), arguments);
}

UpdateWindow::~UpdateWindow() {
    // The updater keeps the database whole when it is stopped; the window going must not
    // leave it running unseen.
    if (process_.state() != QProcess::NotRunning) {
        // Nothing of this window may be reached once it goes; the idle watch notices a
        // database the updater finished anyway.
        process_.disconnect(this);
        process_.terminate();
        // The updater gets three seconds to end after terminate before it is killed.
        if (!process_.waitForFinished(3000)) process_.kill();
    }
}

QString UpdateWindow::stageText() const {
    return stage_->text();
}
QString UpdateWindow::resultText() const {
    return result_->text();
}
int UpdateWindow::gauge() const {
    return bar_->value();
}

void UpdateWindow::readLines() {
    // Output comes in chunks; `pending_` keeps a line that has not yet reached its newline.
    // Example: "progress 4" and then "2\nstage x\n" set the gauge to 42 and the stage to "x".
    pending_ += process_.readAllStandardOutput();
    int end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        if (line.startsWith(QLatin1String("stage "))) {
            stage_->setText(line.mid(6));
        } else if (line.startsWith(QLatin1String("progress "))) {
            // A number that cannot be read gives 0.
            bar_->setValue(line.mid(9).toInt());
        } else if (line.startsWith(QLatin1String("result "))) {
            // A result line is "result", a word, then the sentence. Example: "result ok Database
            // updated." shows "Database updated."; with no second blank the result is empty.
            const int blank = line.indexOf(' ', 7);
            result_->setText(blank < 0 ? QString() : line.mid(blank + 1));
        }
    }
}

void UpdateWindow::ended(int status) {
    // Both the finished and the failed-start paths may call this; only the first call counts and
    // calls `finished_`.
    if (done_) return;
    done_ = true;
    stage_->setText(status == 0 ? tr("Done.") : tr("The update failed."));
    if (status == 0) bar_->setValue(100);
    // An updater that gave no result line still leaves a sentence with its status.
    if (result_->text().isEmpty()) {
        result_->setText(tr("The updater ended with status %1.").arg(status));
    }
    closebtn_->setFocus();
    // The sentence may take more lines than the window was made for.
    adjustSize();
    // The callback comes last, after the window already shows the outcome.
    if (finished_) finished_(status);
}

}  // namespace velmora::gui
