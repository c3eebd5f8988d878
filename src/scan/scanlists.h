// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the scanner always examines: archive members that match these patterns are unpacked
// and fingerprinted, and files with these extensions are fingerprinted whatever the options
// add. Start-up hands both to the scan engine.

namespace velmora {

inline constexpr const char* kArchivePatterns[] = {
    "*.reg", "*.exe", "*.com", "*.sys", "*.dl?", "*.ocx", "*.bin", "*.scr",
    "*.drv", "*.bat", "*.cpl", "*.ini", "*.vbs", "*.shs", "*.htm", "*.html",
};
inline constexpr const char* kScanExtensions[] = {
    ".com", ".exe", ".dll", ".sys", ".vxd", ".ocx", ".reg", ".ini",  ".bin",
    ".drv", ".scr", ".cpl", ".bat", ".vbs", ".shs", ".htm", ".html",
};

}  // namespace velmora
