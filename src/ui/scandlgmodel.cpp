// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/scandlgmodel.h"

#include <strings.h>
#include <algorithm>

#include "log/logtext.h"

namespace velmora {

void Tscandlg::addfound(const std::string& name) {
    // A sorted list box inserts after the lines that compare lower or equal.
    const auto place = std::upper_bound(trojansfoundlist.begin(), trojansfoundlist.end(), name,
                                        [](const std::string& a, const std::string& b) {
                                            // upper_bound with strcasecmp puts a name after every
                                            // line equal to it ignoring case. For example, "abc"
                                            // added to ["ABC", "b"] lands at index 1.
                                            return strcasecmp(a.c_str(), b.c_str()) < 0;
                                        });
    const int index = static_cast<int>(place - trojansfoundlist.begin());
    trojansfoundlist.insert(place, name);
    // When the insert lands at or before the selected line, that line moves down one, so the index
    // follows it. If nothing is selected (-1), it stays -1.
    if (selected >= index) ++selected;
}

void Tscandlg::addproblem(const std::vector<std::string>& lines) {
    std::vector<std::string> escaped;
    escaped.reserve(lines.size());
    // The same escaped lines go into the report and to onproblem. The empty line added after them
    // separates blocks.
    for (const std::string& line : lines) escaped.push_back(escapeControls(line));
    ProblemReport.insert(ProblemReport.end(), escaped.begin(), escaped.end());
    ProblemReport.emplace_back();
    problemsseen = true;
    if (onproblem) onproblem(escaped);
}

std::string Tscandlg::problemText() const {
    std::string text;
    for (const std::string& line : ProblemReport) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace velmora
