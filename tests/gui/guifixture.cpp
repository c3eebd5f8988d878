// SPDX-License-Identifier: GPL-3.0-or-later
#include "guifixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "environment/prefix.h"
#include "platform/textlines.h"
#include "settings/options.h"

namespace velmora::test {

GuiTest::GuiTest() : registry(env.prefix()) {
    // A program that ended in an earlier test asked Qt to quit, which ends every modal
    // dialog's loop at once from then on: a turn of the application's own loop clears it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "splash", "0");
    // The cleans act at once, as the tests of the clean buttons expect; the preview's own
    // tests turn it on.
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "askclean", "0");
    // The class boxes tick every fixed drive: Z: would be the whole host.
    env.unmapDrive('z');
}

GuiTest::~GuiTest() {
    window.reset();
    settle();
}

void GuiTest::installDatabase(const std::vector<TestTrojan>& trojans) {
    writeTrojanDatabase(env.host(std::string(platform::kProgramDirectory) + "velmora.vdb"),
                        trojans);
}

gui::MainWindow& GuiTest::start(const RunRequest& request) {
    ProgramSetup setup{env.prefix(), platform::kProgramDirectory, "morvatesk", request};
    program = std::make_unique<Program>(std::move(setup), registry, clock, ui);
    window = std::make_unique<gui::MainWindow>(ui, *program, hooks);
    ui.attach(program.get(), window.get());
    ui.run([this] { program->initTimer(); });
    return *window;
}

std::vector<std::string> GuiTest::logLines() const {
    return sessionLogLines(env);
}

void GuiTest::settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace velmora::test
