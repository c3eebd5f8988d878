// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/logwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/findbar.h"
#include "gui/windowgeometry.h"

namespace velmora::gui {

LogWindow::LogWindow(std::filesystem::path file, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(file)) {
    setObjectName(QStringLiteral("logwindow"));
    // decodeName shows the path in the title the way Qt reads local file names.
    setWindowTitle(tr("Session log - %1").arg(QFile::decodeName(file_.c_str())));
    setFont(designFont());

    logtext = new QPlainTextEdit(this);
    logtext->setObjectName(QStringLiteral("logtext"));
    logtext->setReadOnly(true);
    // Without wrapping, each log line stays on one row, and a long line scrolls sideways.
    logtext->setLineWrapMode(QPlainTextEdit::NoWrap);
    logtext->setAccessibleName(tr("Session log"));
    logtext->setAccessibleDescription(
        tr("The log's lines; new ones are added as they are written"));

    auto* findbtn = new QPushButton(this);
    findbtn->setAutoDefault(false);
    // The find callback ignores whether the text was found.
    const FindBar find = makeFindBar(this, findbtn, [this] { findNext(); });
    findedit = find.edit;
    auto* copybtn = new QPushButton(tr("&Copy"), this);
    copybtn->setObjectName(QStringLiteral("copybtn"));
    copybtn->setAccessibleDescription(
        tr("Copies the marked lines, or the whole log, to the clipboard"));
    copybtn->setAutoDefault(false);
    auto* closebtn = new QPushButton(tr("C&lose"), this);
    closebtn->setObjectName(QStringLiteral("closebtn"));
    closebtn->setAccessibleDescription(tr("Closes the log window"));
    closebtn->setAutoDefault(false);
    connect(copybtn, &QPushButton::clicked, this, &LogWindow::copybtnClick);
    connect(closebtn, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* bar = new QHBoxLayout;
    bar->addWidget(find.caption);
    bar->addWidget(find.edit, 1);
    bar->addWidget(find.button);
    bar->addStretch();
    bar->addWidget(copybtn);
    bar->addWidget(closebtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logtext, 1);
    layout->addLayout(bar);
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(QLatin1Char('x')) * 100, metrics.height() * 30);
    fitOnScreen(this);

    // The first call reads the whole file. In the empty view the scroll bar's value and maximum
    // are both 0, so follow() treats it as at the end and the window opens showing the last lines.
    follow();
    // The log grows while the program runs: new lines come in every second.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &LogWindow::follow);
    // The timer is a child of the window, so it stops and goes with it. A failed read is simply
    // tried again on the next tick.
    timer_->start(1000);
}

// `read_` counts the bytes already shown. Each call appends only whole lines past that offset.
bool LogWindow::follow() {
    QFile file(QFile::decodeName(file_.c_str()));
    // A file that cannot be opened gives false and leaves the view as it was.
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A log shortened by its maintenance is read again from its start.
    if (file.size() < read_) {
        // Starting again from byte 0 with an empty view keeps lines of the old file from being
        // shown twice.
        read_ = 0;
        logtext->clear();
    }
    if (file.size() == read_) return true;
    file.seek(read_);
    const QByteArray added = file.readAll();
    // Only whole lines: the rest comes with the next read.
    const qsizetype end = added.lastIndexOf('\n');
    // Example: `read_` is 100, and 30 new bytes have their last '\n' at index 19. Then 20 bytes
    // are shown, `read_` becomes 120, and the other 10 bytes are read again next time.
    if (end < 0) return true;
    read_ += end + 1;
    QScrollBar* bar = logtext->verticalScrollBar();
    // This is checked before appending, because appending raises the maximum.
    const bool atEnd = bar->value() == bar->maximum();
    QString text = QString::fromLocal8Bit(added.left(end + 1));
    text.remove(QLatin1Char('\r'));
    // Carriage returns of CRLF lines are dropped. The final '\n' is chopped because
    // appendPlainText starts a new paragraph itself, so keeping it would leave an empty line.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    logtext->appendPlainText(text);
    // Following the end unless the reader scrolled away from it.
    if (atEnd) bar->setValue(bar->maximum());
    return true;
}

bool LogWindow::findNext() {
    return findNextIn(logtext, findedit->text());
}

void LogWindow::copybtnClick() {
    // selectedText gives line breaks as U+2029, which are turned into '\n' for the clipboard. With
    // nothing marked, the whole log is copied.
    const QString marked = logtext->textCursor().selectedText();
    QApplication::clipboard()->setText(
        marked.isEmpty() ? logtext->toPlainText()
                         : QString(marked).replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

}  // namespace velmora::gui
