// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the built velmora program and collects what it prints.

#include <string>
#include <vector>

namespace velmora::test {

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output, and standard error unless `errors` holds it
    std::string errors;  // standard error, when asked for apart
};

// Runs VELMORA_BINARY_DIR/<program> with the arguments (no shell), with `env` entries
// ("NAME=value") added to the environment. `apartErrors` collects standard error in `errors`.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, bool apartErrors = false);
// The same for any program by its full path.
ProgramRun runHostProgram(const std::string& path, const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}, bool apartErrors = false);

}  // namespace velmora::test

#include <sys/types.h>

namespace velmora::test {

// Starts VELMORA_BINARY_DIR/<program> as runProgram does, its output thrown away, and
// returns at once with its process id (0 when it could not be started).
pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {});
// The same for any program by its full path.
pid_t startHostProgram(const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {});

}  // namespace velmora::test
