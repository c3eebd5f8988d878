// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/fingerprintindex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Tests FingerprintIndex, built from a trojan table, and reports each slot whose fingerprint
// equals the looked-up text exactly. table() makes one trojan per list of fingerprints, and
// matches() gathers the trojan indexes that forEachMatch reports, in the order it reports them.
// The shrunk-table test shows that matching reads the table it was built from, not a copy.
ttrojans table(const std::vector<std::vector<std::string>>& fingerprints) {
    ttrojans t;
    for (const auto& list : fingerprints) t.trojan.emplace_back().fingerprints = list;
    return t;
}

std::vector<int> matches(const FingerprintIndex& index, const std::string& text) {
    std::vector<int> found;
    index.forEachMatch(text, [&](int trojan) { found.push_back(trojan); });
    return found;
}

const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "0123456789abcdef0123456789abcde0";  // same bucket as kA
const std::string kC = "f0000000000000000000000000000000";

TEST(FingerprintIndex, ReportsEqualDigestsInTableOrderAndIgnoresOtherTexts) {
    std::string upper = kA;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Tracing kA: trojan 0 holds it twice and trojan 2 once, giving {0, 0, 2}; kB is in trojan 0
    // and trojan 4, giving {0, 4}.
    const ttrojans t = table({{kB, kA, kA}, {upper, "junk", ""}, {kA}, {}, {kC, kB}});
    FingerprintIndex index;
    index.build(t);
    EXPECT_EQ(matches(index, kA), (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(matches(index, kB), (std::vector<int>{0, 4}));
    EXPECT_EQ(matches(index, kC), (std::vector<int>{4}));
    EXPECT_TRUE(matches(index, upper).empty());
    EXPECT_TRUE(matches(index, "junk").empty());
    EXPECT_TRUE(matches(index, "").empty());
    EXPECT_TRUE(index.isFirstOfSomeTrojan(kA));  // first of trojan 2
    EXPECT_TRUE(index.isFirstOfSomeTrojan(kC));
    EXPECT_TRUE(index.isFirstOfSomeTrojan(kB));
    // The upper-cased digest heads trojan 1, yet it is not an equal digest, so it is not reported.
    EXPECT_FALSE(index.isFirstOfSomeTrojan(upper));
    EXPECT_FALSE(index.isFirstOfSomeTrojan("junk"));

    // Many equal digests over many trojans keep the walk's order.
    std::vector<std::vector<std::string>> many(300, {kC, kA});
    const ttrojans big = table(many);
    index.build(big);
    const std::vector<int> found = matches(index, kA);
    ASSERT_EQ(found.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(found[i], i);
    // A rebuild drops the old table: kA is now only ever the second fingerprint.
    EXPECT_FALSE(index.isFirstOfSomeTrojan(kA));

    index.clear();
    EXPECT_TRUE(matches(index, kA).empty());
    EXPECT_FALSE(index.isFirstOfSomeTrojan(kC));
}

TEST(FingerprintIndex, ATableShrunkAfterTheBuildIsNeverReadPastItsEnd) {
    ttrojans t = table({{kC}, {kB, kA}});
    FingerprintIndex index;
    index.build(t);
    // After the pop, trojan 1's kA is gone and cannot be reported.
    t.trojan.pop_back();
    EXPECT_TRUE(matches(index, kA).empty());
    EXPECT_EQ(matches(index, kC), (std::vector<int>{0}));
    // Emptying a list after the build also removes its match.
    t.trojan[0].fingerprints = std::vector<std::string>{};
    EXPECT_TRUE(matches(index, kC).empty());
}

}  // namespace
}  // namespace velmora
