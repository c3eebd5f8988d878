// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The session log: one time-stamped line per call, appended to the file the log options name.

#include <functional>
#include <string>

#include "environment/prefix.h"
#include "settings/options.h"

namespace velmora {

class SessionLog {
  public:
    // `settings` is asked afresh at every line, so a confirmed change of the options takes
    // effect with the next one. `echo`, when set, receives every line as written.
    SessionLog(const platform::Prefix& prefix, std::function<const logoptionsrec&()> settings,
               std::function<void(const std::string&)> echo = {});

    // Appends "[short date long time] text" and CR LF when logging is on. Opens, writes and
    // closes the file for every line; never fails towards the caller.
    void WriteLog(const std::string& text);

    // Called once, with what failed and why, the first time a line cannot be written (the
    // path is a folder or a link, the disk is full): a lost log is never lost in silence.
    void onUnwritable(std::function<void(const std::string&)> report) {
        unwritable_ = std::move(report);
    }

  private:
    void failed(const std::string& file, const std::string& why);

    std::function<void(const std::string&)> unwritable_;
    bool reported_ = false;
    const platform::Prefix& prefix_;
    std::function<const logoptionsrec&()> settings_;
    std::function<void(const std::string&)> echo_;
};

// "[" + the locale's short date + " " + its long time + "] " for the present moment.
std::string logTimestamp();

}  // namespace velmora
