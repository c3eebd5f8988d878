// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The updater's window: runs velmora-update and shows what it is doing, a gauge, the result
// in one sentence and Close.

#include <QDialog>
#include <QProcess>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora::gui {

class UpdateWindow : public QDialog {
    Q_OBJECT
  public:
    // `command` is the updater with its arguments; `finished` gets its exit status (2 when it
    // could not be started) once it has ended.
    UpdateWindow(const std::vector<std::string>& command, std::function<void(int)> finished,
                 QWidget* parent = nullptr);
    ~UpdateWindow() override;

    QString stageText() const;
    QString resultText() const;
    int gauge() const;
    bool running() const { return process_.state() != QProcess::NotRunning; }

  private:
    void readLines();
    void ended(int status);

    QLabel* stage_;
    QProgressBar* bar_;
    QLabel* result_;
    QPushButton* closebtn_;
    QProcess process_;
    QByteArray pending_;
    std::function<void(int)> finished_;
    bool done_ = false;
};

}  // namespace velmora::gui
