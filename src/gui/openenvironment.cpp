// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/openenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <filesystem>

#include "app/program.h"
#include "environment/windowsinstallation.h"
#include "gui/qtui.h"

namespace velmora::gui {

namespace fs = std::filesystem;

namespace {

// Gives the free functions of this file a tr() with their own translation context; it holds no
// data.
struct OpenEnvironment {
    Q_DECLARE_TR_FUNCTIONS(velmora::gui::OpenEnvironment)
};

// A home folder's paths read shorter with "~".
QString shown(const fs::path& path) {
    // A path is shortened only when it is the home folder or lies under it as a whole folder name.
    // For a home of /home/ann, /home/ann/.wine reads "~/.wine" and /home/annex stays as it is. A
    // home of "/" is never replaced, because its size is not above 1.
    const QString text = QString::fromStdString(path.string());
    const QString home = QDir::homePath();
    if (home.size() > 1 && (text == home || text.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + text.mid(home.size());
    return text;
}

// A folder chosen by the person, or nothing when cancelled.
std::optional<fs::path> chooseFolder(QWidget* parent, const QString& title, const fs::path& from) {
    // Starts in the given folder and lets only folders be chosen.
    QFileDialog chooser(parent, title, QString::fromStdString(from.string()));
    chooser.setObjectName(QStringLiteral("folderchooser"));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancel, or an accepted dialog with nothing selected, both give nullopt. Otherwise the first
    // selected entry is the result.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    return fs::path(chooser.selectedFiles().front().toStdString());
}

}  // namespace

std::optional<RunRequest> choosePrefix(QtUi& ui, const Program& program, QWidget* parent) {
    const RecentEnvironment now = environmentOf(program);
    // Starts in the parent of the prefix open now, so that prefix shows among its siblings.
    const auto folder =
        chooseFolder(parent, OpenEnvironment::tr("Open prefix"), now.prefix.parent_path());
    if (!folder) return std::nullopt;
    std::error_code ec;
    // An empty folder would become a new prefix: only when the person says so.
    if (!fs::exists(*folder / "dosdevices", ec) && fs::is_directory(*folder, ec) &&
        fs::is_empty(*folder, ec) &&
        !ui.question(folder->string() + " holds no prefix. Make a new prefix there?"))
        return std::nullopt;
    RunRequest request;
    request.prefix = *folder;
    return request;
}

std::optional<RunRequest> chooseWindowsInstallation(QtUi& ui, const Program& program,
                                                    QWidget* parent) {
    const RecentEnvironment now = environmentOf(program);
    // Starts in /mnt when no installation is open, else in the parent of the open one.
    const fs::path from = now.windows.empty() ? fs::path("/mnt") : now.windows.parent_path();
    const auto folder =
        chooseFolder(parent, OpenEnvironment::tr("Open Windows installation"), from);
    if (!folder) return std::nullopt;
    RunRequest request;
    // Served by the prefix open now (by the default one when none is named).
    if (!now.prefix.empty()) request.prefix = now.prefix;
    request.windows = *folder;
    const platform::FoundInstallation found =
        platform::findWindowsInstallation(*folder, std::nullopt);
    // With no installation found, one user or none leaves nothing to choose from, so the error is
    // shown. Two or more users mean a user must be picked.
    if (!found.installation && found.users.size() < 2) {
        ui.information("The environment could not be opened: " + found.error);
        return std::nullopt;
    }
    if (!found.installation) {
        QStringList users;
        for (const std::string& user : found.users) users << QString::fromStdString(user);
        QInputDialog chooser(parent);
        chooser.setObjectName(QStringLiteral("userchooser"));
        chooser.setWindowTitle(OpenEnvironment::tr("Open Windows installation"));
        chooser.setLabelText(
            OpenEnvironment::tr("The installation has several users. Whose settings are "
                                "scanned and cleaned?"));
        chooser.setOption(QInputDialog::UseListViewForComboBoxItems);
        chooser.setComboBoxItems(users);
        // The first is chosen: Enter takes it, the arrows choose another.
        chooser.setTextValue(users.front());
        if (chooser.exec() != QDialog::Accepted) return std::nullopt;
        // The picked name becomes the request's user; without an installation no user is set.
        request.user = chooser.textValue().toStdString();
    }
    return request;
}

RecentEnvironment environmentOf(const Program& program) {
    const RunRequest& request = program.request();
    RecentEnvironment environment;
    // An installation counts only while the request names one and the prefix is offline. Otherwise
    // the environment is the prefix's root, with windows and user left empty.
    if (request.windows && program.prefix().offline()) {
        environment.windows = *request.windows;
        environment.user = request.user.value_or("");
        // The prefix stays empty when the request named none.
        environment.prefix = request.prefix.value_or(fs::path());
    } else {
        environment.prefix = program.prefix().root();
    }
    return environment;
}

// Undoes environmentOf: the prefix is always set, even when empty. A user is set only together
// with an installation, and only when it is not empty.
RunRequest requestFor(const RecentEnvironment& environment) {
    RunRequest request;
    request.prefix = environment.prefix;
    if (!environment.windows.empty()) {
        request.windows = environment.windows;
        if (!environment.user.empty()) request.user = environment.user;
    }
    return request;
}

// Three forms, chosen in order: no installation gives the prefix, an installation without a user
// gives only it, otherwise it comes with the user.
QString environmentName(const RecentEnvironment& environment) {
    if (environment.windows.empty())
        return OpenEnvironment::tr("Prefix: %1").arg(shown(environment.prefix));
    if (environment.user.empty())
        return OpenEnvironment::tr("Windows installation: %1").arg(shown(environment.windows));
    return OpenEnvironment::tr("Windows installation: %1, user %2")
        .arg(shown(environment.windows), QString::fromStdString(environment.user));
}

}  // namespace velmora::gui
