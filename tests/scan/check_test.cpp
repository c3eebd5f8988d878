// SPDX-License-Identifier: GPL-3.0-or-later
// One file checked (the guard's way) is judged as a walk's scan judges it: the filter with its
// ignore list, extensions and exceptions, the look into archives, the fingerprint.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "scan/scanengine.h"
#include "support/enginefixture.h"
#include "support/testarchive.h"

namespace velmora::test {
namespace {

using namespace std::string_literals;

const std::string kOne = "MZ\x90\0 trojan one"s;
const std::string kShared = "MZ\x90\0 a body two trojans share"s;
const std::string kPlain = "a trojan that is no program";

// Listens only for finds, as the guard does.
struct FindRecorder : ScanObserver {
    void trojanFound(int trojanIndex, const std::string& path) override {
        finds.emplace_back(trojanIndex, path);
    }
    std::vector<std::pair<int, std::string>> finds;
};

class CheckTest : public EngineFixture {
  protected:
    CheckTest() {
        // Two has its fingerprint twice: every slot is reported, check() names it once.
        startEngines({{"One", {fingerprintOf(kOne)}, {}, {"excluded.exe"}},
                      {"Two", {fingerprintOf(kShared), fingerprintOf(kShared)}},
                      {"Three", {fingerprintOf(kShared)}},
                      {"Plain", {fingerprintOf(kPlain)}}});
        options().scanzips = true;
        options().ignore = {"\\skipped\\"};
        scanner.buildLookup();
    }

    std::vector<std::string> namesOf(const std::vector<int>& indexes) {
        std::vector<std::string> names;
        for (const int index : indexes) names.push_back(trojans().trojan[size_t(index)].name);
        return names;
    }

    FindRecorder recorder;
    ScanEngine scanner{env.prefix(),
                       parts->systemInfo,
                       clock,
                       {parts->options, parts->trojans, parts->extensionlist, parts->exceptionlist,
                        parts->archivepatterns},
                       parts->log,
                       recorder};
};

TEST_F(CheckTest, JudgesEachFileAsTheWalkOfItsFolderDoes) {
    struct Case {
        const char* path;
        std::string content;
        std::vector<std::string> found;
        std::vector<std::string> foundWithStealth;  // scanstealth: every program is looked at
    };
    const Case cases[] = {
        {"C:\\data\\setup.exe", kOne, {"One"}, {"One"}},
        {"C:\\data\\shared.dll", kShared, {"Two", "Three"}, {"Two", "Three"}},
        {"C:\\data\\Excluded.exe", kOne, {}, {}},        // an exception's name
        {"C:\\data\\skipped\\setup.exe", kOne, {}, {}},  // in an ignored folder
        {"C:\\data\\readme.txt", kOne, {}, {"One"}},     // no scanned extension
        {"C:\\data\\plain.exe", kPlain, {"Plain"}, {"Plain"}},
        {"C:\\data\\plain", kPlain, {}, {}},             // no program: never fingerprinted
        {"C:\\data\\bundle.zip", "", {"One"}, {"One"}},  // a member, told under the archive
    };
    for (const Case& c : cases) env.writeFile(c.path, c.content);
    writeZip(env.host("C:\\data\\bundle.zip"), "inside.exe", kOne);

    for (const bool stealth : {false, true}) {
        SCOPED_TRACE(stealth ? "with scanstealth" : "without scanstealth");
        options().scanstealth = stealth;
        // The walk of the folder, with the fingerprint workers when there are processors.
        recorder.finds.clear();
        scanner.startCounting();
        scanner.scanNamed("C:\\data", false);
        std::set<std::pair<std::string, std::string>> walked;
        for (const auto& [index, path] : recorder.finds)
            walked.emplace(trojans().trojan[size_t(index)].name, path);

        std::set<std::pair<std::string, std::string>> expected;
        for (const Case& c : cases) {
            const std::vector<std::string>& found = stealth ? c.foundWithStealth : c.found;
            recorder.finds.clear();
            EXPECT_EQ(namesOf(scanner.check(c.path)), found) << c.path;
            // What it returns is what it told the observer, under the path checked.
            std::set<std::string> told;
            for (const auto& [index, path] : recorder.finds) {
                EXPECT_EQ(path, c.path);
                told.insert(trojans().trojan[size_t(index)].name);
            }
            EXPECT_EQ(told, std::set<std::string>(found.begin(), found.end())) << c.path;
            for (const std::string& name : found) expected.emplace(name, c.path);
        }
        EXPECT_EQ(walked, expected);
    }
}

}  // namespace
}  // namespace velmora::test
