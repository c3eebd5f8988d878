// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small window shown while the session log is trimmed at the end.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace velmora::gui {

class ShutdownWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ShutdownWindow(QWidget* parent = nullptr);
    // The bar counts characters; a log of more than 2^31 characters is shown in steps of
    // several.
    void setProgressMax(long long max);
    void step(long long by);

  private:
    void showPosition();

    QLabel* label;
    QProgressBar* progress;
    long long max_ = 100;
    long long position_ = 0;
    long long scale_ = 1;
};

}  // namespace velmora::gui
