// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trojan list browser: every trojan of the loaded table, a quick search by the
// beginning of a name, and the chosen trojan's dates and description.

#include <QDialog>
#include <string>

#include "gui/help.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTextEdit;

namespace velmora {
class Program;
}

namespace velmora::gui {

// The project's own page of trojan definitions, opened by the list's link. None is
// published yet: the link then says so instead of opening a made-up address.
inline constexpr const char* kOnlineDatabaseUrl = "";
inline constexpr const char* kNoOnlineDatabase =
    "No address of an online trojan database is set in this version of Velmora.";

class TrojanListDialog : public QDialog {
    Q_OBJECT

  public:
    // Opening: the names of the table's trojans, in table order.
    TrojanListDialog(Program& program, HelpViewer& help, QWidget* parent = nullptr);

    // The scan dialog's hand-over: the field shows what fits of the name, and the search
    // runs with the whole name.
    void search(const std::string& name);

    void trojanlistClick();
    void trojanlistMouseDown();
    void quicksearchChange(const QString& text);
    // The link's address; empty: there is none, and the link says so.
    void setOnlineDatabaseUrl(const QString& url);
    void ProUrlLabel1Click();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void quicksearchFor(const std::string& text);

    Program& program_;
    HelpViewer& help_;
    QListWidget* trojanlist = nullptr;
    QTextEdit* display = nullptr;
    QLineEdit* quicksearch = nullptr;
    QLabel* ProUrlLabel1 = nullptr;
    // The list's hint: the name chosen last, shown from the first mouse press on.
    QString hint_;
    QString onlineUrl_ = QString::fromLatin1(kOnlineDatabaseUrl);
    bool hints_ = false;
    // A key is down on the list: a change of its current row is the person's choice.
    bool keyMoving_ = false;
};

// The Trojan List command, and the scan dialog's Trojan DB button with the name of the
// selected line (empty: none selected): the browser, modal.
void runTrojanList(Program& program, HelpViewer& help, QWidget* parent,
                   const std::string& search = {});

}  // namespace velmora::gui
