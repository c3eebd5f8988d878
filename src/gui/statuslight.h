// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small lamp of fixed size, lit or dark in one of five colours, drawn from one shared
// picture of 2 columns (dark, lit) and 6 rows (the colours, then the disabled look).

#include <QWidget>

namespace velmora::gui {

class TLED : public QWidget {
    Q_OBJECT
  public:
    enum TLEDColor { lcRed, lcGreen, lcYellow, lcBlue, lcGrey };

    explicit TLED(QWidget* parent = nullptr);

    bool Lit() const { return lit_; }
    void setLit(bool lit);
    TLEDColor Color() const { return color_; }
    void setColor(TLEDColor color);

    // The cell of the picture the lamp shows now: column 0 dark, 1 lit; row 5 disabled.
    QPoint cell() const;
    // The lamp's look, its transparent pixels in the parent's background colour.
    QImage look() const;

  signals:
    // The lamp's look changed.
    void OnChangeState();

  protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool lit_ = false;
    TLEDColor color_ = lcRed;
};

}  // namespace velmora::gui
