// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every window of the program open at once, for the checks that go over all of them: the
// main window, a scan dialog with a find, details, the trojan list, the options and its
// editors, about, splash and shutdown.

#include <memory>
#include <vector>

#include "gui/help.h"
#include "guifixture.h"
#include "settings/optionsdlgmodel.h"

class QWidget;

namespace velmora::test {

class EveryWindowTest : public GuiTest {
  protected:
    EveryWindowTest();
    ~EveryWindowTest() override;

    // The windows, each laid out at the application's font as it is now.
    std::vector<QWidget*> openEveryWindow();

    gui::HelpViewer help;
    OptionsDlgModel optionsModel;
    std::vector<std::unique_ptr<QWidget>> owned;
};

}  // namespace velmora::test
