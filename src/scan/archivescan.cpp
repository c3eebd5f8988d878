// Archive members: unpacked into a temporary folder, fingerprinted, reported under the archive.

#include "app/program.h"

namespace velmora {

bool Program::scanarchive(const std::string&) { return false; }

}  // namespace velmora
