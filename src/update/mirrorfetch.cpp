// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/mirrorfetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/files.h"
#include "platform/ownership.h"
#include "platform/result.h"

namespace velmora {

namespace {

// A mirror that cannot be reached is given up on soon; a transfer slower than this for
// this long is a broken one (a dial-up line still passes it).
constexpr long kConnectSeconds = 30;
constexpr long kLowSpeedBytes = 512;
constexpr long kLowSpeedSeconds = 60;

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
    const FetchRequest* request = nullptr;
    CURL* curl = nullptr;
    bool http = false;
    int fd = -1;
    std::string body;
    uint64_t received = 0;
    uint64_t offset = 0;  // bytes already here when resuming
    bool tooLarge = false;
    int writeError = 0;  // errno of a failed write, 0 while all went
    std::string etag;
    std::string lastModified;
};

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "etag") transfer.etag = trimmed(line.substr(colon + 1));
        if (name == "last-modified") transfer.lastModified = trimmed(line.substr(colon + 1));
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer.http) {
        // An error page is not a part of the file: it must not land in the partial download.
        long status = 0;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200 && status != 206) return length;
    }
    const uint64_t limit = transfer.request->maxBytes;
    if (limit && transfer.offset + transfer.received + length > limit) {
        transfer.tooLarge = true;
        return 0;
    }
    if (transfer.fd >= 0) {
        if (!platform::writeAll(transfer.fd, data, length)) {
            transfer.writeError = errno ? errno : EIO;
            return 0;
        }
    } else {
        transfer.body.append(data, length);
    }
    transfer.received += length;
    return length;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.request->progress) {
        const uint64_t all = total > 0 ? transfer.offset + static_cast<uint64_t>(total) : 0;
        transfer.request->progress(transfer.offset + static_cast<uint64_t>(now), all);
    }
    return 0;
}

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FetchResult failed(FetchResult::Kind kind, std::string error) {
    FetchResult result;
    result.kind = kind;
    result.error = std::move(error);
    return result;
}

FetchResult cannotWrite(const FetchRequest& request, int error) {
    return failed(FetchResult::Kind::Local,
                  "cannot write " + request.destination.string() + ": " + std::strerror(error));
}

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A file:// mirror's file opened without waiting: a FIFO or a device under the file's name
// would hold libcurl (and the updater's lock) for ever. The file must be a regular one, and
// libcurl then reads that very file, through the descriptor's own name (the URL it gives).
// An address naming no file of this computer is left to libcurl to refuse.
platform::Result<std::string> openLocalFile(const std::string& url, platform::UniqueFd& file) {
    std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    char* path = nullptr;
    if (!(url.starts_with("file:///") || url.starts_with("file://localhost/")) || !parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_PATH, &path, CURLU_URLDECODE) != CURLUE_OK) {
        return url;
    }
    const std::string name = path;
    curl_free(path);
    file = platform::UniqueFd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return platform::fail("cannot open " + name + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return platform::fail(name + " is not a regular file");
    return "file:///proc/self/fd/" + std::to_string(file.get());
}

// One attempt; `restart` is set when the server cannot resume and the whole file is needed.
FetchResult attempt(const FetchRequest& request, bool allowResume, bool& restart) {
    restart = false;
    Transfer transfer;
    transfer.request = &request;
    platform::UniqueFd file;
    if (!request.destination.empty()) {
        const int flags =
            O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (allowResume ? O_APPEND : O_TRUNC);
        file = platform::UniqueFd(::open(request.destination.c_str(), flags, 0644));
        if (!file.valid()) return cannotWrite(request, errno);
        // A cut download left by a run as root must stay the prefix owner's to resume.
        platform::adoptFolderOwner(file.get(), request.destination);
        struct stat st {};
        if (allowResume && ::fstat(file.get(), &st) == 0) {
            transfer.offset = static_cast<uint64_t>(st.st_size);
        }
        transfer.fd = file.get();
    }

    std::string url = request.url;
    platform::UniqueFd local;
    if (url.rfind("file:", 0) == 0) {
        const auto opened = openLocalFile(url, local);
        if (!opened) return failed(FetchResult::Kind::Refused, opened.error());
        url = *opened;
    }

    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return failed(FetchResult::Kind::Local, "libcurl could not start");
    CURL* c = curl.get();
    transfer.curl = c;
    transfer.http = request.url.rfind("http", 0) == 0;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // A mirror's address may be a local folder; a redirect may never lead to one.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    if (request.timeLimitSeconds > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeLimitSeconds);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "velmora-update/" VELMORA_VERSION);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Test mirrors and private ones bring their own authority, as curl's own tool allows.
    if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle) {
        curl_easy_setopt(c, CURLOPT_CAINFO, bundle);
    }
    switch (request.proxy.mode) {
        case ProxySetting::Mode::Direct:
            curl_easy_setopt(c, CURLOPT_PROXY, "");
            break;
        case ProxySetting::Mode::System:
            break;  // libcurl reads http_proxy and the like
        case ProxySetting::Mode::Given:
            curl_easy_setopt(c, CURLOPT_PROXY, request.proxy.address.c_str());
            break;
    }
    if (transfer.offset > 0) {
        curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(transfer.offset));
    }
    std::unique_ptr<curl_slist, SlistFree> headers;
    auto addHeader = [&headers](const std::string& line) {
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    if (!request.etag.empty()) addHeader("If-None-Match: " + request.etag);
    if (!request.lastModified.empty()) addHeader("If-Modified-Since: " + request.lastModified);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    const bool isHttp = request.url.rfind("http", 0) == 0;
    FetchResult result;
    result.etag = transfer.etag;
    result.lastModified = transfer.lastModified;
    if (transfer.writeError) return cannotWrite(request, transfer.writeError);
    if (transfer.tooLarge) {
        return failed(FetchResult::Kind::Refused, "the mirror sent more than the file may hold");
    }
    if (code == CURLE_RANGE_ERROR && transfer.offset > 0) {
        restart = true;
        return result;
    }
    if (code != CURLE_OK) {
        std::string why = *errorText ? errorText : curl_easy_strerror(code);
        const bool proxyFault = request.proxy.mode != ProxySetting::Mode::Direct &&
                                (code == CURLE_COULDNT_RESOLVE_PROXY ||
                                 (code == CURLE_COULDNT_CONNECT && isHttp) || status == 407);
        if (proxyFault && request.proxy.mode == ProxySetting::Mode::Given) {
            why = "the proxy " + request.proxy.address + " could not be reached (" + why + ")";
        }
        const bool missing = code == CURLE_FILE_COULDNT_READ_FILE;
        return failed(missing ? FetchResult::Kind::Refused : FetchResult::Kind::Unreachable, why);
    }
    if (isHttp) {
        // Only an answer to a question asked: unasked, "not modified" leaves nothing to use.
        if (status == 304 && (!request.etag.empty() || !request.lastModified.empty())) {
            result.kind = FetchResult::Kind::NotModified;
            return result;
        }
        // The part here is no beginning of the mirror's file (longer than it, say): the
        // whole file is fetched again.
        if (status == 416 && transfer.offset > 0) {
            restart = true;
            return result;
        }
        if (status == 200 && transfer.offset > 0) {
            // The server sent the whole file in spite of the range: start over.
            restart = true;
            return result;
        }
        if (status != 200 && status != 206) {
            return failed(FetchResult::Kind::Refused,
                          "the mirror answered with HTTP status " + std::to_string(status));
        }
        result.resumed = status == 206;
    } else {
        result.resumed = transfer.offset > 0;
    }
    result.kind = FetchResult::Kind::Done;
    result.body = std::move(transfer.body);
    return result;
}

}  // namespace

FetchResult fetchFromMirror(const FetchRequest& request) {
    initialiseCurl();
    bool restart = false;
    FetchResult result = attempt(request, request.resume, restart);
    if (restart) result = attempt(request, false, restart);
    if (restart) return failed(FetchResult::Kind::Refused, "the mirror cannot resume the file");
    return result;
}

}  // namespace velmora
