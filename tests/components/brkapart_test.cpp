// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/brkapart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Lines = std::vector<std::string>;

// Runs one split on a fresh TBrkApart and returns the pieces it produced.
std::vector<std::string> cut(const std::string& text, const std::string& separator,
                             bool allowEmpty) {
    TBrkApart splitter;
    splitter.BaseString = text;
    splitter.BreakString = separator;
    splitter.AllowEmptyString = allowEmpty;
    splitter.BreakApart();
    return splitter.StringList();
}

// The expected pieces for one input, once with empty pieces dropped and once with them kept.
struct Case {
    std::string text;
    std::string separator;
    Lines withoutEmpty;
    Lines withEmpty;
};

class BrkApartTable : public ::testing::TestWithParam<Case> {};

TEST_P(BrkApartTable, CutsAtEverySeparator) {
    const Case& c = GetParam();
    EXPECT_EQ(cut(c.text, c.separator, false), c.withoutEmpty) << c.text;
    EXPECT_EQ(cut(c.text, c.separator, true), c.withEmpty) << c.text;
}

// Traced cases: "a,,b" gains an empty middle piece only when empties are allowed; an empty text
// gives no pieces, or one empty piece; an empty separator leaves the text whole; "aaa" cut at "aa"
// matches once from the left, leaving "" and "a"; "aXbxc" shows matching is case-sensitive, and
// spaces around pieces are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrkApartTable,
    ::testing::Values(Case{"a,b,c", ",", {"a", "b", "c"}, {"a", "b", "c"}},
                      Case{"a,,b", ",", {"a", "b"}, {"a", "", "b"}},
                      Case{"a,b,", ",", {"a", "b"}, {"a", "b", ""}},
                      Case{",a", ",", {"a"}, {"", "a"}}, Case{"", ",", {}, {""}},
                      Case{"abc", ",", {"abc"}, {"abc"}},
                      Case{"one\r\ntwo\r\n", "\r\n", {"one", "two"}, {"one", "two", ""}},
                      Case{"a b", "", {"a b"}, {"a b"}}, Case{"", "", {}, {""}},
                      Case{"aaa", "aa", {"a"}, {"", "a"}},
                      Case{" x ,Y", ",", {" x ", "Y"}, {" x ", "Y"}},
                      Case{"aXbxc", "x", {"aXb", "c"}, {"aXb", "c"}}));

// A list set by hand is replaced by the next BreakApart, and each later BreakApart replaces the
// list again instead of appending to it.
TEST(BrkApart, EachCutReplacesTheListAndSettingItCopies) {
    TBrkApart splitter;
    splitter.SetStringList({"old"});
    EXPECT_EQ(splitter.StringList(), Lines{"old"});
    splitter.BaseString = "x;y";
    splitter.BreakString = ";";
    splitter.BreakApart();
    EXPECT_EQ(splitter.StringList(), (Lines{"x", "y"}));
    splitter.BaseString = "z";
    splitter.BreakApart();
    EXPECT_EQ(splitter.StringList(), Lines{"z"});
}

}  // namespace
}  // namespace velmora
