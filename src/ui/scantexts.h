// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts the scan dialog and the status line make of what a scan reports: its paths, its
// phases, its counts and times.

#include <cstddef>
#include <optional>
#include <string>

#include "scan/scancounts.h"
#include "scan/scanobserver.h"

namespace velmora {

// The path cut from the front to about `limit` characters: its drive (at most five
// characters), "...\", then the names that fit.
std::string shortenpath(std::string path, size_t limit);
std::string zeropad(long number, size_t width);
// A path as the dialog shows it: whole up to 50 characters, else shortened.
std::string shownPath(const std::string& path);

std::string phaseText(ScanPhase phase);
// "ARCHIVE -> MEMBER": the archive's name and the member being unpacked, cut from the front.
std::string archiveMemberText(const std::string& archivePath, const std::string& member);

// " M minute(s) and SS second(s)", as the timer and the end of a scan show it.
std::string elapsedText(long secs);
// The time the files not yet scanned take at the mean rate so far; none before there is a
// rate, or when the estimate is whole minutes.
std::optional<std::string> timeLeftText(const ScanCounts& counts);
// " M minutes and  S seconds", as the start of a named item shows it.
std::string namedElapsedText(long secs);

// The status line at the end of a scan of drives, and of named items.
std::string driveStatistics(const ScanCounts& counts);
std::string namedStatistics(const ScanCounts& counts);

}  // namespace velmora
