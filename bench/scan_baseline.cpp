// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a quiet scan: walks a tree twice (a counting pass and a scanning pass) and
// hashes the first 10240 bytes of every file with an extension the filter accepts. The scan
// benchmark compares the program against it.

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kExtensions[] = {".com", ".exe", ".dll", ".sys", ".vxd", ".ocx",
                                   ".reg", ".ini", ".bin", ".drv", ".scr", ".cpl",
                                   ".bat", ".vbs", ".shs", ".htm", ".html"};

bool accepted(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char* e : kExtensions) {
        if (strcasecmp(dot, e) == 0) return true;
    }
    return false;
}

long walk(const std::string& folder, bool hash) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    long files = 0;
    static char buffer[10241];
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        if (entry->d_type == DT_DIR) {
            files += walk(path, hash);
        } else if (entry->d_type == DT_REG) {
            ++files;
            if (!hash || !accepted(entry->d_name)) continue;
            const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
            if (fd < 0) continue;
            const ssize_t n = read(fd, buffer, 10240);
            close(fd);
            if (n <= 0) continue;
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned length = 0;
            EVP_Digest(buffer, static_cast<size_t>(n) + 1, digest, &length, EVP_md5(), nullptr);
        }
    }
    closedir(dir);
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_baseline FOLDER\n");
        return 2;
    }
    const long counted = walk(argv[1], false);
    const long scanned = walk(argv[1], true);
    std::printf("%ld files counted, %ld walked\n", counted, scanned);
    return 0;
}
