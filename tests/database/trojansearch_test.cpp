#include "database/trojansearch.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

ttrojans tableOf(std::initializer_list<const char*> names) {
    ttrojans table;
    for (const char* name : names) table.trojan.push_back(ttrojanrec{.name = name});
    return table;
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
    for (const Case& c : cases) EXPECT_EQ(quicksearch(table, c.text), c.found) << c.text;
    EXPECT_EQ(quicksearch(ttrojans{}, "a"), -1);
}

TEST(TrojanInfo, DateLineAndDescription) {
    struct Case {
        ttrojanrec trojan;
        const char* dates;
        const char* description;
    } cases[] = {
        {{.created = "01/02/2003", .modified = "04/05/2006", .description = "Opens a port."},
         "Created: 01/02/2003 Modified: 04/05/2006",
         "Opens a port."},
        {{.created = "01/02/2003", .description = "-"},
         "Created: 01/02/2003",
         "Description is unavailable."},
        {{.description = "--"}, "Created: ", "--"},
        {{.modified = "x", .description = ""}, "Created:  Modified: x", ""},
    };
    for (const Case& c : cases) {
        const TrojanInfo info = trojaninfo(c.trojan);
        EXPECT_EQ(info.dates, c.dates);
        EXPECT_EQ(info.description, c.description);
    }
}

}  // namespace
}  // namespace velmora
