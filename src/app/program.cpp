#include "app/program.h"

namespace velmora {

Program::Program(ProgramSetup setup, platform::Registry& registry, platform::Clock& clock,
                 UiPort& ui)
    : localpath(setup.localpath),
      setup_(std::move(setup)),
      registry_(registry),
      clock_(clock),
      ui_(ui),
      log_(setup_.prefix, [this]() -> const logoptionsrec& { return options.logoptions; },
           [this](const std::string& line) { ui_.logLine(line); }) {}

Program::~Program() = default;

void Program::WriteLog(const std::string& text) { log_.WriteLog(text); }

void Program::setstatus(bool isBusy, const std::string& text) {
    busy = isBusy;
    statustext = text;
    ui_.statusChanged(isBusy, text);
}

}  // namespace velmora
