// SPDX-License-Identifier: GPL-3.0-or-later
// Building the clean list: every hit becomes concrete instructions for the file found.

#include "clean/cleaner.h"
#include "clean/cleantext.h"
#include "environment/drives.h"

namespace velmora {

namespace {

// The instruction of kinds 1, 2 and 3 for found file p; false for the kinds that only a new
// entry fills.
bool fillFoundInstruction(const tcleanrec& generic, const std::string& p, tcleanrec& item) {
    switch (generic.id) {
        case 1:
            item.target = p;
            return true;
        case 2:
            item.target = fileNameOf(p);
            item.param = parseregroot(generic.param, item.rootname, item.root);
            return true;
        case 3:
            item.target = parseregroot(generic.target, item.rootname, item.root);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string parseregroot(const std::string& path, std::string& rootname, platform::RegRoot& root) {
    const auto named = platform::regRootByShortName(std::string_view(path).substr(0, 4));
    if (!named) return {};
    rootname = platform::regRootName(*named);
    root = *named;
    return path.substr(4);
}

int Cleaner::findcleanentry(const std::string& name) const {
    for (int i = 0; i < cleanlist.count(); ++i) {
        if (cleanlist.entry[i].name == name) return i;
    }
    return -1;
}

bool Cleaner::isremotedrive(char letter) {
    // The drive alone: going through the drive list read every drive's link again for each
    // drive it held. Its roots are upper case, so a lower-case letter names none of them.
    if (letter < 'A' || letter > 'Z') return false;
    return platform::driveType(prefix_, std::string(1, letter) + ":\\") == platform::kDriveRemote;
}

// What a full list leaves out also goes to the problem report: a clean run ends with those
// files still in place, and the log alone would not tell.
void Cleaner::reportLeftOut(const std::string& path, const std::string& problem) {
    observer_.problem({path, problem, "SOLUTION: Clean what was found, then scan again."});
}

// Instructions refused when the database was loaded are not carried out: the person learns
// that this trojan's cleaning is incomplete.
void Cleaner::reportRefused(const ttrojanrec& trojan) {
    for (const std::string& line : trojan.refused) {
        observer_.problem({trojan.name, line,
                           "PROBLEM: This cleaning instruction of the trojan database was "
                           "refused as unsafe.",
                           "SOLUTION: Check for and remove what this trojan left manually, and "
                           "update the trojan database."});
    }
}

void Cleaner::addcleanrecord(int trojanIndex, const std::string& path) {
    ttrojanrec& trojan = trojans.trojan[trojanIndex];
    WriteLog("Constructing Cleaner Record for " + trojan.name + " which was found in " + path);
    const int e = findcleanentry(trojan.name);
    if (e == -1) {
        // The list keeps its capacity: a trojan past it is logged, not listed, so that every
        // name in the found list still has its entry.
        if (cleanlist.entry.size() >= kMaxCleanEntries) {
            WriteLog("The clean list is full: " + trojan.name + " is not listed for cleaning.");
            reportLeftOut(path, "PROBLEM: The clean list is full: " + trojan.name +
                                    " is not listed for cleaning.");
            return;
        }
        observer_.trojanListed(trojan.name);
        trojan.listed = true;
        tcleanlistrec& entry = cleanlist.entry.emplace_back();
        entry.name = trojan.name;
        entry.remote = !path.empty() && isremotedrive(path[0]);
        for (const tcleanrec& generic : trojan.cleaners) {
            tcleanrec& item = entry.cleaners.emplace_back();
            item.id = generic.id;
            if (fillFoundInstruction(generic, path, item)) continue;
            if (generic.id == 5) {
                item.target = generic.target;
                item.param = generic.param;
            } else if (generic.id == 6) {
                item.target = generic.target;
                item.param = parseregroot(generic.param, item.rootname, item.root);
            }
        }
        reportRefused(trojan);
        return;
    }
    // A further find extends the entry with the instructions that name the file found. A
    // rename or a default value is carried out once, by the items of the first find, so
    // those kinds are not repeated here.
    tcleanlistrec& entry = cleanlist.entry[e];
    for (const tcleanrec& generic : trojan.cleaners) {
        if (entry.cleaners.size() >= kMaxCleaners) {
            WriteLog("The cleaner record of " + trojan.name + " is full: instructions for " + path +
                     " are left out.");
            reportLeftOut(path, "PROBLEM: The cleaner record of " + trojan.name +
                                    " is full: this file is not listed for cleaning.");
            return;
        }
        tcleanrec item;
        item.id = generic.id;
        if (fillFoundInstruction(generic, path, item)) entry.cleaners.push_back(std::move(item));
    }
}

}  // namespace velmora
