// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the host's Wine on a prefix for tests: no display, no installer dialogs, no debug
// output, and no Wine process left behind once a prefix is done with.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

struct WineRun {
    int exitCode = -1;   // -1 when it could not start or was stopped after its time ran out
    std::string output;  // standard output and standard error
};

class Wine {
  public:
    // The host's Wine: the `wine64` loader (on PATH, else Debian's /usr/lib/wine/wine64, else
    // `wine` on PATH) and its `wineserver`. nullopt, with the reason in *why, when there is
    // none.
    static std::optional<Wine> find(std::string* why);

    // "wine-8.0 (Debian 8.0~repack-4)"
    std::string version() const;

    // The environment a Wine program gets for `prefix`: WINEPREFIX, WINEDEBUG=-all,
    // WINEDLLOVERRIDES="mscoree,mshtml=" (no Mono or Gecko installer), and no DISPLAY or
    // WAYLAND_DISPLAY (no window).
    std::vector<std::string> environment(const std::filesystem::path& prefix) const;

    // Runs the loader with `args` ("wineboot", "-r") in `prefix` and waits for it, at most
    // `timeoutSeconds` (then its process group is killed). Standard input is /dev/null.
    WineRun run(const std::filesystem::path& prefix, const std::vector<std::string>& args,
                int timeoutSeconds = 300) const;
    // The same, then `wineserver -w`: every Wine process of the prefix has ended, so the
    // registry files are written and Velmora may change them.
    WineRun runAndWait(const std::filesystem::path& prefix, const std::vector<std::string>& args,
                       int timeoutSeconds = 300) const;
    // Starts the loader with `args` without waiting; its standard input is the read end of a
    // pipe whose write end goes to *input, so a console program keeps waiting for input.
    pid_t start(const std::filesystem::path& prefix, const std::vector<std::string>& args,
                int* input) const;

    // `wineserver -w` / `wineserver -k` for the prefix.
    void waitForServer(const std::filesystem::path& prefix) const;
    void killServer(const std::filesystem::path& prefix) const;

    const std::filesystem::path& loader() const { return loader_; }

  private:
    WineRun exec(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& prefix, int timeoutSeconds) const;

    std::filesystem::path loader_;
    std::filesystem::path server_;
};

}  // namespace velmora::test
