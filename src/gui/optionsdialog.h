// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options dialog: five pages of controls over the options dialog model, which holds
// their state and rules.

#include <QDialog>

#include "gui/help.h"
#include "settings/optionsdlgmodel.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace velmora {
class Program;
}

namespace velmora::gui {

class OptionsDialog : public QDialog {
    Q_OBJECT

  public:
    // Opening fills the controls from the program's options.
    OptionsDialog(Program& program, HelpViewer& help, QWidget* parent = nullptr);

    OptionsDlgModel& model() { return model_; }
    // The controls show the model as it is now.
    void showModel();
    // F1 opens the page's own topic where it has one.
    HelpTopic helpTopic() const;

    void logtoClick();
    void restrictClick();
    void useproxyClick();
    void usedefaultproxyClick();
    void fileopenbtnClick();
    void addbtnClick();
    void editbtnClick();
    void rembtnClick();
    void resetbtnClick();
    void okbtnClick();
    void cancelbtnClick();

  protected:
    // Escape presses Cancel; Enter presses no button.
    void keyPressEvent(QKeyEvent* event) override;
    // The window's close box: closes without reloading or storing anything.
    void reject() override;

  private:
    void describeControls();
    QCheckBox* box(const char* name, const QString& caption, bool OptionsDlgModel::*field,
                   void (OptionsDialog::*rule)() = nullptr);
    QLineEdit* edit(const char* name, std::string OptionsDlgModel::*field);
    QPushButton* button(const char* name, const QString& caption, void (OptionsDialog::*handler)());
    QWidget* generalPage();
    QWidget* scanningPage();
    QWidget* cleaningPage();
    QWidget* loggingPage();
    QWidget* updatePage();

    Program& program_;
    HelpViewer& help_;
    OptionsDlgModel model_;

    QTabWidget* PageControl1 = nullptr;
    QCheckBox* showsplash = nullptr;
    QCheckBox* floppychk = nullptr;
    QCheckBox* ombrixstart = nullptr;
    QListWidget* ignorelist = nullptr;
    QCheckBox* scanzips = nullptr;
    QCheckBox* scanstealth = nullptr;
    QCheckBox* backup = nullptr;
    QCheckBox* askclean = nullptr;
    QCheckBox* autoclean = nullptr;
    QCheckBox* logto = nullptr;
    QLineEdit* logfileedit = nullptr;
    QToolButton* fileopenbtn = nullptr;
    QCheckBox* restrict = nullptr;
    QSpinBox* restrictk = nullptr;
    QCheckBox* updatechk = nullptr;
    QCheckBox* useproxy = nullptr;
    QCheckBox* usedefaultproxy = nullptr;
    QLineEdit* proxyserver = nullptr;
    QLineEdit* proxyport = nullptr;
    QLineEdit* updatemirrors = nullptr;
    QPushButton* cancelbtn = nullptr;
};

// The Options command with this dialog, modal: the main window's commands refuse it while a
// scan or a clean runs, and store the options it confirmed with OK.
void runOptionsDialog(Program& program, HelpViewer& help, QWidget* parent);

}  // namespace velmora::gui
