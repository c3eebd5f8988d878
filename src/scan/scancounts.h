// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a scan has counted, and its interval timer's figures.

namespace velmora {

struct ScanCounts {
    long scancount = 0;    // files looked at, archive members among them
    long filecount = 0;    // files the counting pass found: the end of the gauge
    long elapsedsecs = 0;  // whole seconds of the scanning pass, at the timer's last tick
    long filerate = 0;     // files a second at the last tick
    long ratesum = 0;      // filerate added up over the ticks: ratesum / elapsedsecs is the mean
};

}  // namespace velmora
