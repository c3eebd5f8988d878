// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File > Open prefix... and File > Open Windows installation...: a folder chooser and, for
// an installation with several users, the user chosen from a list. They give the request of
// the session to open; the front end makes it ready and ends the running session for it.
// Also how an environment is named in the caption, the database line and the File menu.

#include <QString>
#include <optional>

#include "app/runrequest.h"
#include "settings/recentenvironments.h"

class QWidget;

namespace velmora {
class Program;
}

namespace velmora::gui {

class QtUi;

// nullopt when the person cancelled, or after saying why the choice cannot be opened.
std::optional<RunRequest> choosePrefix(QtUi& ui, const Program& program, QWidget* parent);
std::optional<RunRequest> chooseWindowsInstallation(QtUi& ui, const Program& program,
                                                    QWidget* parent);

// The environment a program looks after, and the one a recent entry names.
RecentEnvironment environmentOf(const Program& program);
RunRequest requestFor(const RecentEnvironment& environment);
// "Prefix: ~/.wine", "Windows installation: /mnt/win, user alice".
QString environmentName(const RecentEnvironment& environment);

}  // namespace velmora::gui
