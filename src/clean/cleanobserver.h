// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What cleaning tells the one who runs it: the trojans listed for cleaning, progress, the
// problems met and messages for the person. The scan dialog's model follows these calls.

#include <string>
#include <vector>

namespace velmora {

class CleanObserver {
  public:
    virtual ~CleanObserver() = default;

    // Only the scan dialog cleans: false while there is none.
    virtual bool canClean() const = 0;
    // A trojan got its clean-list entry (the found list shows it).
    virtual void trojanListed(const std::string& name) = 0;
    // The gauge of the work: a new range from 0 to max, and one step.
    virtual void progressRange(long max) = 0;
    virtual void progressStep() = 0;
    // The trojan being cleaned, or the end of the work.
    virtual void currentItem(const std::string& text) = 0;
    // One block of the problem report: its lines, without the closing empty line.
    virtual void problem(const std::vector<std::string>& lines) = 0;
    // A message box with an OK button.
    virtual void information(const std::string& text) = 0;
};

}  // namespace velmora
