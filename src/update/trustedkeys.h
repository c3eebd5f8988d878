// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The public keys a database must be signed with: the *.pub files of the installation's
// share/velmora/trusted-keys/ and of /etc/velmora/trusted-keys/.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "update/minisign.h"

namespace velmora {

inline constexpr const char* kSystemTrustedKeys = "/etc/velmora/trusted-keys";

struct TrustedKeyFolder {
    std::filesystem::path folder;
    // Keys here must be root's (the system's own folder); the installation's folder only
    // must not be writable by others.
    bool rootOwned = false;
};

// share/velmora/trusted-keys/ of the installation (see packageDataFolder) and
// /etc/velmora/trusted-keys/; VELMORA_TRUSTED_KEYS (one folder) replaces both, for private
// mirrors and tests.
std::vector<TrustedKeyFolder> trustedKeyFolders();

// Reads every *.pub in the folders. A key file (or its folder) that others may write, one
// not owned by root where that is asked, or one that does not read as a key, is passed over
// with a line to `log`.
std::vector<MinisignPublicKey> loadTrustedKeys(const std::vector<TrustedKeyFolder>& folders,
                                               const std::function<void(const std::string&)>& log);

}  // namespace velmora
