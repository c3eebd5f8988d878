// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A notification on the user's desktop, sent to the notification service over the session
// bus. Used by the programs that run without a window of their own.

#include <string>

#include "platform/result.h"

namespace velmora::desktop {

// Sends one notification (summary and body, the program's name as its sender). Both are
// plain text, names of files among it: they are shown as they are written, whatever they
// hold (control characters and bytes that are not UTF-8 as "\xNN", markup characters as
// themselves). Fails, with why, when there is no session bus or no notification service on
// it. Never waits longer than a few seconds for the service's answer.
platform::Status sendDesktopNotification(const std::string& summary, const std::string& body);

}  // namespace velmora::desktop
