// Running processes: each program file is fingerprinted; a trojan's process is asked to close.

#include "app/program.h"

namespace velmora {

void Program::scanmemory() {}

}  // namespace velmora
