// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/trojansearch.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Builds a table whose entries carry only names, kept in the given order, so each expected index
// in the cases is that name's position in the list.
ttrojans tableOf(std::initializer_list<const char*> names) {
    ttrojans table;
    for (const char* name : names) table.trojan.emplace_back().name = name;
    return table;
}

// Sets only the two dates and the description; every other field of the record keeps its default.
ttrojanrec rec(const char* created, const char* modified, const char* description) {
    ttrojanrec t;
    t.created = created;
    t.modified = modified;
    t.description = description;
    return t;
}

TEST(QuickSearch, MatchesTheBeginningOfANameFirstInTableOrder) {
    const ttrojans table = tableOf({"Alpha One", "Beta Two", "beta three", "\xC4rger", "[x]Beta",
                                    "Back Orifice 2000 Server Edition"});
    struct Case {
        const char* text;
        int found;
    } cases[] = {
        {"be", 1},       // first of two alike names
        {"BETA T", 1},   // letters regardless of case
        {"beta th", 2},  //
        {"two", -1},     // only at the start
        {"", -1},        //
        {"\xC4", 3},     // other characters exactly
        {"\xE4", -1},    //
        {"[X]", 4},      //
        {"Alpha One and more", -1},
        {"back orifice 2000 server edition", 5},  // past the field's 20 characters
    };
    // Each case expects the index of the first name that begins with the text, or -1; e.g. "be"
    // begins both "Beta Two" (1) and "beta three" (2), and 1 wins.
    for (const Case& c : cases) EXPECT_EQ(quicksearch(table, c.text), c.found) << c.text;
    // A table with no entries has no index to give.
    EXPECT_EQ(quicksearch(ttrojans{}, "a"), -1);
}

TEST(TrojanInfo, DateLineAndDescription) {
    struct Case {
        ttrojanrec trojan;
        const char* dates;
        const char* description;
    } cases[] = {
        {rec("01/02/2003", "04/05/2006", "Opens a port."),
         "Created: 01/02/2003 Modified: 04/05/2006", "Opens a port."},
        {rec("01/02/2003", "", "-"), "Created: 01/02/2003", "Description is unavailable."},
        {rec("", "", "--"), "Created: ", "--"},
        {rec("", "x", ""), "Created:  Modified: x", ""},
    };
    // The cases show the rules: an empty modified date drops the whole Modified part, while a lone
    // "-" description is replaced and "--" or "" stay as given.
    for (const Case& c : cases) {
        const TrojanInfo info = trojaninfo(c.trojan);
        EXPECT_EQ(info.dates, c.dates);
        EXPECT_EQ(info.description, c.description);
    }
}

}  // namespace
}  // namespace velmora
