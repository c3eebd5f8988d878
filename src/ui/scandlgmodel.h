// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan dialog of one scan: its texts, gauges, buttons, the sorted found list and the
// problem report. The Qt dialog mirrors it; quiet runs only fill it.

#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct Gauge {
    long min = 0;
    long max = 100;
    long position = 0;
    bool visible = true;

    // Like the gauge it models, the position never passes its maximum: a folder counted by
    // its files also advances once for itself.
    void advance(long by) {
        position += by;
        if (position > max) position = max;
        if (position < min) position = min;
    }
};

struct Tscandlg {
    std::string caption = "Scan";
    std::string scanfileinfo;
    std::string arcfile;
    std::string filesscanned = " ";
    std::string elapsedtime = " ";
    std::string timeleft = " ";
    std::string trojansfound = " ";
    Gauge progress;
    Gauge dprogress{0, 100, 0, false};
    bool animating = false;

    std::string cancelcaption = "&Stop";
    bool cleanbtnEnabled = false;
    bool cleanallbtnEnabled = false;
    bool detailsbtnEnabled = false;
    bool foundlistEnabled = true;
    bool visible = false;

    // The found list, kept in the system's case-insensitive order; -1 when no line is chosen.
    std::vector<std::string> trojansfoundlist;
    int selected = -1;

    std::vector<std::string> ProblemReport;
    bool problemsseen = false;
    // Told of each problem block as it is added.
    std::function<void(const std::vector<std::string>&)> onproblem;
    // The last report could not be saved: the details show it instead.
    bool problemReportUnsaved = false;

    void addfound(const std::string& name);
    void setstopcaption(const std::string& text) { cancelcaption = text; }
    // Appends one problem block (its lines and the closing empty line) and sets problemsseen.
    void addproblem(const std::vector<std::string>& lines);
    // The report as saved in "problems.log": every line followed by CR LF.
    std::string problemText() const;
};

}  // namespace velmora
