// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows environment Velmora looks after: a folder laid out like a Wine prefix.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

// What sets a Windows installation on a mounted partition apart from a Wine prefix: its
// folders as it spells them, a temporary folder on the Linux side, and whether it may be
// changed. Nothing runs in it.
struct OfflineWindows {
    std::string windowsDirectory;    // "C:\Windows"
    std::string systemDirectory;     // "C:\Windows\System32"
    std::string tempDirectory;       // with its trailing backslash
    std::string readOnlyReason;      // not empty: nothing in it may be changed, because ...
    std::string readOnlySolution;    // "SOLUTION: ..." for the problem report
    std::vector<std::string> notes;  // what the session log says of it at start-up
};

class Prefix {
  public:
    explicit Prefix(std::filesystem::path root);
    Prefix(std::filesystem::path root, OfflineWindows offline);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path dosdevices() const { return root_ / "dosdevices"; }
    std::filesystem::path systemReg() const { return root_ / "system.reg"; }  // HKLM
    std::filesystem::path userReg() const { return root_ / "user.reg"; }      // HKCU
    // Locked (FileLock) around each read-change-write of the Windows text files (INI files,
    // start-up files, wininit.ini), so that two Velmora processes lose neither's change. One
    // lock in the prefix's own folder leaves no lock files among the Windows files.
    std::filesystem::path textFilesLock() const { return root_ / "textfiles"; }
    // Written into every prefix Velmora lays out itself, whose z: is the host's root by our
    // own doing rather than the user's choice.
    std::filesystem::path madeMarker() const { return root_ / ".velmora-made"; }
    bool madeByVelmora() const;

    // Set for a Windows installation on a mounted partition.
    const OfflineWindows* offline() const { return offline_ ? &*offline_ : nullptr; }
    // GetWindowsDirectory, GetSystemDirectory (no trailing backslash) and the temporary
    // folder (with it), as Windows paths.
    std::string windowsDirectory() const;
    std::string systemDirectory() const;
    std::string tempDirectory() const;

    // The prefix chosen by --prefix (given), else VELMORA_PREFIX, else WINEPREFIX, else
    // $XDG_DATA_HOME/velmora/prefix (~/.local/share/velmora/prefix).
    static std::filesystem::path choose(const std::optional<std::filesystem::path>& given);
    // Velmora's own place for its prefix: $XDG_DATA_HOME/velmora/prefix.
    static std::filesystem::path ownLocation();

    // Lays out a new prefix when `root` holds none yet (no dosdevices/): drives c: and z:,
    // the Windows and system folders with win.ini, system.ini and temp/, the program folder,
    // and registry files with the Run keys and the version values. Leaves an existing prefix
    // untouched. Only a missing or empty folder gets a new prefix: any other folder is
    // refused with what it lacks. Returns an error text on failure; `made` tells whether a
    // new prefix was laid out.
    static std::optional<std::string> createIfMissing(const std::filesystem::path& root,
                                                      bool* made = nullptr);

  private:
    std::filesystem::path root_;
    std::optional<OfflineWindows> offline_;
};

// Windows folders of every prefix, as the system reports them (no trailing backslash).
inline constexpr const char* kWindowsDirectory = "C:\\windows";
inline constexpr const char* kSystemDirectory = "C:\\windows\\system32";
inline constexpr const char* kTempDirectory = "C:\\windows\\temp\\";
inline constexpr const char* kProgramDirectory = "C:\\Program Files\\Velmora\\";

}  // namespace velmora::platform
