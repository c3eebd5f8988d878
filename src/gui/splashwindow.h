// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The splash window: a picture, a status line and the database's loading progress.

#include <QWidget>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace velmora::gui {

class SplashWindow : public QWidget {
    Q_OBJECT
  public:
    explicit SplashWindow(QWidget* parent = nullptr);
    void setStatus(const QString& text);
    void setProgressMax(int max);
    void step();

  private:
    QLabel* Image1;
    QStatusBar* status;
    QProgressBar* dbload;
};

}  // namespace velmora::gui
