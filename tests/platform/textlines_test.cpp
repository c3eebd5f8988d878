// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting a text into lines at LF: what counts as a line's end, what a CR before it does,
// and what becomes of a last line that was cut short.

#include "platform/textlines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::platform {
namespace {

using Lines = std::vector<std::string_view>;

TEST(LinesAtLf, EachCutKeepsWhatItSays) {
    const LfCut plain{};
    const LfCut crlf{.dropCr = true};
    const LfCut whole{.wholeOnly = true};
    const LfCut both{.dropCr = true, .wholeOnly = true};
    struct Case {
        std::string_view text;
        LfCut cut;
        Lines lines;
    };
    const Case cases[] = {
        {"", plain, {}},
        {"a\nb\n", plain, {"a", "b"}},  // no line after the final LF
        {"a\nb", plain, {"a", "b"}},
        {"a\nb", whole, {"a"}},
        {"a\nb\n", whole, {"a", "b"}},
        {"\n\nx\n", plain, {"", "", "x"}},  // empty lines are lines
        {"a\r\nb\r", plain, {"a\r", "b\r"}},
        {"a\r\nb\r", crlf, {"a", "b"}},  // a last line's CR too
        {"a\r\nb\r", both, {"a"}},
        {"a\rb\n", crlf, {"a\rb"}},  // a lone CR ends no line
        {"a\r\r\n", crlf, {"a\r"}},  // one CR goes, not all
        {"\r\n", crlf, {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linesAtLf(c.text, c.cut), c.lines)
            << '"' << c.text << "\" " << c.cut.dropCr << c.cut.wholeOnly;
    }
}

TEST(LinesAtLf, SpansTellWhereEachLineAndTheNextStart) {
    const std::vector<LineSpan> spans = lineSpansAtLf("ab\r\n\ncd\r", {.dropCr = true});
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ((std::vector<size_t>{spans[0].begin, spans[0].end, spans[0].next}),
              (std::vector<size_t>{0, 2, 4}));
    EXPECT_EQ((std::vector<size_t>{spans[1].begin, spans[1].end, spans[1].next}),
              (std::vector<size_t>{4, 4, 5}));
    // A last line without LF: the next line would start at the text's end.
    EXPECT_EQ((std::vector<size_t>{spans[2].begin, spans[2].end, spans[2].next}),
              (std::vector<size_t>{5, 7, 8}));
}

TEST(LinesAtLf, UnitsOfUtf16AreCutAlike) {
    const std::u16string text = u"Windows\r\n\r\n[key]\r\n\"a\"=\"\u00e9\"";
    EXPECT_EQ(linesAtLf(text, {.dropCr = true}),
              (std::vector<std::u16string_view>{u"Windows", u"", u"[key]", u"\"a\"=\"\u00e9\""}));
}

}  // namespace
}  // namespace velmora::platform
