// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One transfer from a mirror through libcurl: HTTP, HTTPS or a file:// folder, with the
// options' proxy, a time limit and a low-speed limit, resuming a cut download with a range
// request and asking only for what changed when the server tells ETags or dates.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

struct ProxySetting {
    enum class Mode { Direct, System, Given };
    Mode mode = Mode::Direct;
    std::string address;  // Given: host and port, "proxy.example:8080"
};

struct FetchRequest {
    std::string url;
    // Empty: the body is kept in memory (at most `maxBytes`). Otherwise it is appended to
    // this file, from its present size on when `resume` is set.
    std::filesystem::path destination;
    bool resume = false;
    uint64_t maxBytes = 0;      // 0: no limit; more is refused
    std::string etag;           // asked with If-None-Match when set
    std::string lastModified;   // asked with If-Modified-Since when set
    long timeLimitSeconds = 0;  // the whole transfer; 0: none
    ProxySetting proxy;
    // Bytes so far and in all (0 when unknown).
    std::function<void(uint64_t done, uint64_t total)> progress;
};

struct FetchResult {
    enum class Kind {
        Done,
        NotModified,  // the server says the copy we have is current
        Unreachable,  // the mirror (or the proxy) could not be reached, or the transfer broke
        Refused,      // the mirror answered, but not with the file
        Local,        // the file here could not be written
    };
    Kind kind = Kind::Unreachable;
    std::string error;
    std::string body;
    std::string etag;
    std::string lastModified;
    bool resumed = false;  // the server sent only the rest of the file
};

FetchResult fetchFromMirror(const FetchRequest& request);

}  // namespace velmora
