// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/headlessui.h"

#include <cctype>
#include <cstdio>

#include "log/logtext.h"
#include "ui/scandlgmodel.h"

namespace velmora {

namespace {

// True only for a drive letter, a colon, a backslash and at least one more character. "C:\x"
// passes; a bare "C:\" (three characters) does not, so that line gets no host path.
bool isWindowsFilePath(const std::string& line) {
    return line.size() > 3 && std::isalpha(static_cast<unsigned char>(line[0])) && line[1] == ':' &&
           line[2] == '\\';
}

// A few times a second is enough for the eye, and costs the scan nothing.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

}  // namespace

std::string progressLine(long done, long total, double seconds, const std::string& item,
                         size_t width) {
    std::string line = std::to_string(done) + " of " + std::to_string(total) + " files";
    // The rate and the time left wait until a second has passed and a file is done, so the first
    // draws show no rate taken from a tiny sample.
    if (seconds >= 1 && done > 0) {
        const double rate = done / seconds;
        line += ", " + std::to_string(static_cast<long>(rate)) + " files/s";
        if (total > done) {
            // Worked through: 1200 of 5000 files in 3 s gives a rate of 400, so left = 3800 / 400
            // = 9 s, printed as ", 0:09 left". Both the rate and the seconds are cut to whole
            // numbers.
            const long left = static_cast<long>((total - done) / rate);
            char text[32];
            std::snprintf(text, sizeof text, ", %ld:%02ld left", left / 60, left % 60);
            line += text;
        }
    }
    // A file name may hold control characters: on a terminal they would act, not show.
    if (!item.empty()) line += ", " + escapeControls(item);
    // The cut is by bytes at the right end, so a long item loses its tail first; a width of 0
    // empties the line.
    if (line.size() > width) line.resize(width);
    return line;
}

void HeadlessUi::clearProgress() {
    // "\r\033[K" returns to the line's start and erases to its end.
    if (!progressShown_) return;
    *progressOut << "\r\033[K" << std::flush;
    progressShown_ = false;
}

void HeadlessUi::scanDialogUpdated(const Tscandlg& dialog) {
    if (!progressOut) return;
    // Only while a scan runs: its Stop button becomes Close at the end.
    const bool scanning = dialog.animating && dialog.cancelcaption == "&Stop";
    const auto now = std::chrono::steady_clock::now();
    // Leaving the scanning state resets `scanning_`, so the next scan gets a fresh start time and
    // is drawn at once.
    if (!scanning) {
        scanning_ = false;
        clearProgress();
        return;
    }
    if (!scanning_) {
        scanning_ = true;
        scanStart_ = now;
    } else if (now - lastDrawn_ < kProgressInterval) {
        return;
    }
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - scanStart_).count();
    // One column is kept free of the terminal's width; with 1 column or fewer the width is 0 and
    // the line is empty.
    const size_t width = progressColumns > 1 ? static_cast<size_t>(progressColumns - 1) : 0;
    *progressOut << "\r\033[K"
                 << progressLine(dialog.progress.position, dialog.progress.max, seconds,
                                 dialog.scanfileinfo, width)
                 << std::flush;
    progressShown_ = true;
}

void HeadlessUi::information(const std::string& text) {
    messages.push_back(text);
    // The progress line is erased first so the text does not run into it; the next scan update
    // draws it again.
    clearProgress();
    if (out_) *out_ << text << '\n' << std::flush;
}

bool HeadlessUi::question(const std::string& text) {
    questions.push_back(text);
    clearProgress();
    // The canned answer is printed after the question, as if typed.
    if (out_) *out_ << text << (answer ? " Yes" : " No") << '\n' << std::flush;
    return answer;
}

// Only stored; nothing is printed.
void HeadlessUi::statusChanged(bool isBusy, const std::string& text) {
    busy = isBusy;
    status = text;
}

void HeadlessUi::logLine(const std::string& line) {
    clearProgress();
    if (out_) *out_ << line << '\n' << std::flush;
}

void HeadlessUi::problemRecorded(const std::vector<std::string>& lines) {
    // Without a problems stream nothing is written. Each block ends with an empty line.
    if (!problems_) return;
    clearProgress();
    for (const std::string& line : lines) {
        *problems_ << line;
        // The Windows path is what the report says; the host path is what a person opens.
        if (hostPathOf && isWindowsFilePath(line)) {
            // A host path is added only when `hostPathOf` is set and finds one.
            if (const auto host = hostPathOf(line)) *problems_ << " (" << *host << ")";
        }
        *problems_ << '\n';
    }
    *problems_ << '\n' << std::flush;
}

}  // namespace velmora
