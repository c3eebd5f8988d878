// Carrying out a clean-list entry's instructions.

#include "app/program.h"

namespace velmora {

void Program::cleantrojan(const std::string&) {}

}  // namespace velmora
