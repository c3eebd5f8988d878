// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A notification on the user's desktop, sent to the notification service over the session
// bus. Used by the programs that run without a window of their own.

#include <string>

namespace velmora::desktop {

// Sends one notification (summary and body, the program's name as its sender). Both are
// plain text, names of files among it: they are shown as they are written, whatever they
// hold (control characters and bytes that are not UTF-8 as "\xNN", markup characters as
// themselves). False, with the reason in `error` when given, when there is no session bus or
// no notification service on it. Never waits longer than a few seconds for the service's
// answer.
bool sendDesktopNotification(const std::string& summary, const std::string& body,
                             std::string* error = nullptr);

}  // namespace velmora::desktop
