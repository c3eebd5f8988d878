// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdberrors.h"

namespace velmora {

std::string qdbFormat(std::string_view text, std::string_view arg) {
    std::string out(text);
    // Only the first "%s" is replaced, and a text without one comes back unchanged.
    if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

EQDBFileError qdbFileError(int code, std::string_view fileName, std::string_view message) {
    switch (code) {
        // -1 passes the caller's message through as it is; fileName is used only by -2 and -5.
        case -1:
            return EQDBFileError(std::string(message));
        case -2:
            return EQDBFileError(qdbFormat("Could not find the file %s", fileName));
        case -3:
            return EQDBFileError("The drive you are trying to access is not ready");
        case -4:
            return EQDBFileError("No more file handles are available");
        case -5:
            return EQDBFileError(
                qdbFormat("The file %s seems to be in use by another program", fileName));
        case -101:
            return EQDBFileError("The drive is full");
        default:
            // Any other code, 0 included, has its decimal text put in place of the %s.
            return EQDBFileError(qdbFormat("Unidentified problem -  %s", std::to_string(code)));
    }
}

}  // namespace velmora
