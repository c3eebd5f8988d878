// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan dialog: the window of one scan, mirroring its model. Its commands run in the
// core; the window only shows what the model says.

#include <QDialog>
#include <functional>
#include <string>

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace velmora {
class Program;
struct Tscandlg;
}  // namespace velmora

namespace velmora::gui {

class QtUi;
class ScanAnimation;

class ScanDialog : public QDialog {
    Q_OBJECT
  public:
    // `trojanDb` opens the trojan list browser on a name (empty: none chosen); `help` opens
    // the dialog's help topic (F1).
    ScanDialog(QtUi& ui, Program& program, Tscandlg& model,
               std::function<void(const std::string&)> trojanDb, std::function<void()> help = {},
               QWidget* parent = nullptr);

    const Tscandlg& model() const { return model_; }
    // Shows what the model holds now.
    void refresh();
    // Closes the window for good (the model said so, or the program ends).
    void closeForGood();

    void CancelBtnClick();
    void trojansfoundlistClick();
    void cleanbtnClick();
    void cleanallbtnClick();
    void minbtnClick();
    void detailsbtnClick();
    void tinfodbbtnClick();

  protected:
    void reject() override;  // Esc
    void closeEvent(QCloseEvent* event) override;

  private:
    bool isCurrent() const;
    void layOut();
    // The plan of the clean shown first when the options ask so; true to go on.
    bool confirmed(bool all);
    void runCommand(const std::function<void()>& command);

    QtUi& ui_;
    Program& program_;
    Tscandlg& model_;
    std::function<void(const std::string&)> trojanDb_;
    std::function<void()> help_;
    bool closing_ = false;

    ScanAnimation* Animate;
    QProgressBar* progress;
    QLabel* scanfileinfo;
    QFrame* Panel1;
    QLabel* filesscanned;
    QLabel* elapsedtime;
    QLabel* trojansfound;
    QLabel* timeleft;
    QPushButton* CancelBtn;
    QListWidget* trojansfoundlist;
    QPushButton* cleanbtn;
    QPushButton* cleanallbtn;
    QPushButton* minbtn;
    QPushButton* detailsbtn;
    QPushButton* tinfodbbtn;
    QProgressBar* dprogress;
    QLabel* arcfile;
};

}  // namespace velmora::gui
