// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/privatebus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

// The environment dbus-daemon is given, so it sees the same variables as the tests.
extern char** environ;

namespace velmora::test {

PrivateSessionBus::PrivateSessionBus() = default;

// Writes a config that listens on a unix socket in the temporary folder and allows every send,
// eavesdrop and own. It then starts the daemon and reads the address the daemon prints, which
// becomes the process's DBUS_SESSION_BUS_ADDRESS on success.
bool PrivateSessionBus::start(std::string& error) {
    const std::string config = folder_.file("session.conf");
    // No <servicedir>: a name nobody owns stays unowned instead of starting a real service.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>"
                             "<listen>unix:dir="
                          << folder_.path().string()
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                             "</policy></busconfig>\n";
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    // The daemon writes its address to descriptor 3, which the spawn actions below make the pipe's
    // write end.
    const std::string fdArg = "--print-address=" + std::to_string(3);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves descriptor 3 without O_CLOEXEC, so it survives into dbus-daemon while both
    // original pipe ends close on exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    const std::string configArg = "--config-file=" + config;
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                    const_cast<char*>("--nofork"), const_cast<char*>(fdArg.c_str()), nullptr};
    const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end was closed just above, so a daemon that dies before printing gives
    // end of file rather than a wait.
    if (spawned != 0) {
        ::close(pipeFds[0]);
        pid_ = -1;
        error = "cannot start dbus-daemon (package dbus-daemon)";
        return false;
    }
    // The daemon prints its address once it listens.
    std::string text;
    pollfd wait{pipeFds[0], POLLIN, 0};
    // Reads until a newline arrives, giving up when 10 s pass with nothing to read or when the
    // pipe ends or fails.
    while (text.find('\n') == std::string::npos && ::poll(&wait, 1, 10'000) > 0) {
        char buffer[512];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    if (text.find('\n') == std::string::npos) {
        error = "dbus-daemon gave no address";
        return false;
    }
    // Only the first line, without its newline, is kept as the address.
    address_ = text.substr(0, text.find('\n'));
    // Kept so the destructor can put back the bus the process had before, or unset the variable
    // when there was none.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
}

PrivateSessionBus::~PrivateSessionBus() {
    // Nothing to undo when no daemon was started.
    if (pid_ <= 0) return;
    if (previous_)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::kill(pid_, SIGTERM);
    // Reaps the daemon so no zombie is left, retrying when a signal interrupts the wait.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace velmora::test
