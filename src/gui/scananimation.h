// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan dialog's animation: a lens passing over a folder, frames 1 to 29 played while
// a scan or a clean run works; stopped, it shows its first frame.

#include <QTimer>
#include <QWidget>

namespace velmora::gui {

class ScanAnimation : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFrames = 29;

    explicit ScanAnimation(QWidget* parent = nullptr);
    void play();
    void stop();
    bool playing() const { return timer_.isActive(); }
    int frame() const { return frame_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QTimer timer_;
    int frame_ = 0;
};

}  // namespace velmora::gui
