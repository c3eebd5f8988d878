// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/optionsdlgmodel.h"

#include <gtest/gtest.h>

#include "registry/registry.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using platform::RegRoot;

// Only the proxy part of the record is filled. The default pair ("sys.proxy", "3128") differs from
// the user's own pair ("my.proxy", "8080"), so each assertion shows which pair the dialog put into
// its edits.
optionsrec storedProxy(bool useproxy, bool usedefault) {
    optionsrec o;
    o.proxy = {.useproxy = useproxy,
               .usedefault = usedefault,
               .defaultaddress = "sys.proxy",
               .defaultport = "3128",
               .proxyaddress = "my.proxy",
               .proxyport = "8080"};
    return o;
}

// With useproxy off, FormCreate ignores both the stored addresses and the stored usedefault flag.
// The edits open empty but enabled, and the default box opens unticked and disabled.
TEST(OptionsDlgModel, OpeningWithoutProxyShowsEmptyEnabledEditsAndOkStoresThem) {
    OptionsDlgModel m;
    m.FormCreate(storedProxy(false, true));
    EXPECT_FALSE(m.usedefaultproxy);
    EXPECT_FALSE(m.usedefaultproxyEnabled);
    EXPECT_EQ(m.proxyserver, "");
    EXPECT_EQ(m.proxyport, "");
    EXPECT_TRUE(m.proxyserverEnabled && m.proxyportEnabled);

    // out starts with addresses in it, so the checks prove that okbtnClick overwrote them with the
    // empty texts and cleared usedefault.
    optionsrec out = storedProxy(false, true);
    m.okbtnClick(out);
    EXPECT_EQ(out.proxy.proxyaddress, "");
    EXPECT_EQ(out.proxy.proxyport, "");
    EXPECT_FALSE(out.proxy.usedefault);
}

// With both flags on, the edits show the user's own pair, not the default pair. They are disabled
// because the default box is ticked.
TEST(OptionsDlgModel, OpeningWithDefaultProxyShowsTheStoredAddressDisabled) {
    OptionsDlgModel m;
    m.FormCreate(storedProxy(true, true));
    EXPECT_TRUE(m.usedefaultproxy && m.usedefaultproxyEnabled);
    EXPECT_EQ(m.proxyserver, "my.proxy");
    EXPECT_EQ(m.proxyport, "8080");
    EXPECT_FALSE(m.proxyserverEnabled || m.proxyportEnabled);
}

// Starting from useproxy on and usedefault off, the default box and the edits are all enabled.
TEST(OptionsDlgModel, ProxyBoxesFollowTheirRules) {
    OptionsDlgModel m;
    m.FormCreate(storedProxy(true, false));
    EXPECT_TRUE(m.usedefaultproxyEnabled && m.proxyserverEnabled);

    // Each handler reads the field the test has just set, as a ticked box would have changed it
    // first. Ticking the default box copies the default pair into the edits and locks them.
    m.usedefaultproxy = true;
    m.usedefaultproxyClick();
    EXPECT_EQ(m.proxyserver, "sys.proxy");
    EXPECT_EQ(m.proxyport, "3128");
    EXPECT_FALSE(m.proxyserverEnabled || m.proxyportEnabled);

    // Unticking unlocks the edits but does not restore the texts they held before.
    m.usedefaultproxy = false;
    m.usedefaultproxyClick();
    EXPECT_EQ(m.proxyserver, "sys.proxy");  // unticking keeps the texts
    EXPECT_TRUE(m.proxyserverEnabled && m.proxyportEnabled);

    // Turning off useproxy disables all three dependants, whatever the default box holds.
    m.useproxy = false;
    m.useproxyClick();
    EXPECT_FALSE(m.usedefaultproxyEnabled || m.proxyserverEnabled || m.proxyportEnabled);
}

// FormCreate clamps restrictk into 100..1000: 5000 opens as 1000, and later -7 opens as 100. A
// ticked log box enables the file edit and the browse button.
TEST(OptionsDlgModel, LogBoxesEnableTheirControlsAndTheSizeIsKeptInRange) {
    optionsrec o;
    o.logoptions = {.log = true, .filename = "C:\\log.txt", .restrict = false, .restrictk = 5000};
    OptionsDlgModel m;
    m.FormCreate(o);
    EXPECT_TRUE(m.logfileeditEnabled && m.fileopenbtnEnabled);
    EXPECT_FALSE(m.restrictkEnabled);  // an unticked box leaves its dependant disabled
    EXPECT_EQ(m.restrictk, 1000);
    m.logto = false;
    m.logtoClick();
    EXPECT_FALSE(m.logfileeditEnabled || m.fileopenbtnEnabled);
    m.restrict = true;
    m.restrictClick();
    EXPECT_TRUE(m.restrictkEnabled);

    // FormCreate can run again on the same model and re-reads the whole record.
    o.logoptions.restrictk = -7;
    m.FormCreate(o);
    EXPECT_EQ(m.restrictk, 100);

    struct Case {
        const char* typed;
        int value;
    } cases[] = {{"300", 300}, {"250", 250}, {"5000", 1000}, {"0", 100},
                 {"abc", 100}, {"", 100},    {"$12C", 300}};
    // For text typed into the size box, values in range pass unchanged, 5000 is capped at 1000,
    // and 0, letters or nothing give 100; "$12C" is expected to read as 300.
    for (const Case& c : cases) EXPECT_EQ(restrictkValue(c.typed), c.value) << c.typed;
}

// OK copies every control into the record, including an unchecked file name and an empty ignore
// entry. Fields the dialog has no control for (autoscan, quiet, the default proxy address) keep
// their values.
TEST(OptionsDlgModel, OkCopiesEveryControlAndLeavesTheRestAlone) {
    optionsrec o;
    o.autoscan = true;
    o.quiet = true;
    o.proxy.defaultaddress = "sys";
    OptionsDlgModel m;
    m.FormCreate(o);
    m.showsplash = m.floppychk = m.ombrixstart = m.updatechk = true;
    m.ignorelist = {"*.txt", ""};
    m.scanzips = m.scanstealth = m.backup = m.autoclean = true;
    m.logto = m.restrict = true;
    m.logfileedit = "not checked at all";
    m.restrictk = 700;
    m.useproxy = true;
    m.proxyserver = "p";
    m.proxyport = "1";
    m.okbtnClick(o);
    EXPECT_TRUE(o.splash && o.floppychk && o.ombrixstartup && o.updatechk);
    EXPECT_EQ(o.ignore, (std::vector<std::string>{"*.txt", ""}));
    EXPECT_TRUE(o.scanzips && o.scanstealth && o.backup && o.autoclean);
    EXPECT_TRUE(o.logoptions.log && o.logoptions.restrict);
    EXPECT_EQ(o.logoptions.filename, "not checked at all");
    EXPECT_EQ(o.logoptions.restrictk, 700);
    EXPECT_TRUE(o.proxy.useproxy);
    EXPECT_EQ(o.proxy.proxyaddress, "p");
    EXPECT_TRUE(o.autoscan && o.quiet);
    EXPECT_EQ(o.proxy.defaultaddress, "sys");
}

// A fresh model has itemindex -1, so canEdit is false and removing does nothing. Adding keeps
// duplicates and empty entries and does not select them. Trace: {"*.txt","*.txt",""}, replacing
// index 1 gives {"*.txt","*.doc",""}, removing index 0 gives {"*.doc",""} and resets the selection
// to -1.
TEST(OptionsDlgModel, IgnoreListButtonsNeedASelection) {
    OptionsDlgModel m;
    EXPECT_FALSE(m.canEdit());
    m.rembtnClick();
    m.addIgnore("*.txt");
    m.addIgnore("*.txt");
    m.addIgnore("");
    EXPECT_EQ(m.ignorelist.size(), 3u);
    EXPECT_FALSE(m.canEdit());
    m.itemindex = 1;
    m.replaceSelected("*.doc");
    m.itemindex = 0;
    m.rembtnClick();
    EXPECT_EQ(m.ignorelist, (std::vector<std::string>{"*.doc", ""}));
    EXPECT_EQ(m.itemindex, -1);
}

// "*" and "*.*" are Silly. An entry is Hides when it would cover a scanned extension, a drive or a
// folder, and the findings are joined by ", nor ". The checks depend on case: "\\temp\\" hides a
// folder but "\\Temp\\" does not, and the upper-case "NOTEPAD.EXE" hides nothing.
TEST(IgnoreEntryCheck, RefusesWildcardsAndWarnsOfWhatAnEntryHides) {
    const std::vector<std::string> extensions = {".com", ".exe", ".dll", ".htm", ".html"};
    struct Case {
        const char* entry;
        IgnoreCheck::Verdict verdict;
        const char* says;
    } cases[] = {
        {"*", IgnoreCheck::Silly, ""},
        {"*.*", IgnoreCheck::Silly, ""},
        {"*.txt", IgnoreCheck::Accept, ""},
        {"", IgnoreCheck::Accept, ""},
        {"readme.txt", IgnoreCheck::Accept, ""},
        {"*.TXT", IgnoreCheck::Accept, ""},
        {"C:\\WINDOWS\\NOTEPAD.EXE", IgnoreCheck::Accept, ""},  // hides nothing at all
        {"*.exe", IgnoreCheck::Hides, "files of type \".exe\""},
        {"*.html", IgnoreCheck::Hides, "files of type \".htm\""},
        {"e", IgnoreCheck::Hides, "files of type \".exe\""},
        {"C:\\Users\\me\\Downloads\\setup.exe", IgnoreCheck::Hides, "files of type \".exe\""},
        {"c:\\downloads\\SETUP.EXE", IgnoreCheck::Hides, "the files in c:\\downloads\\"},
        {"c:\\windows\\notepad.exe", IgnoreCheck::Hides,
         "files of type \".exe\", nor the files in c:\\windows\\"},
        {"\\", IgnoreCheck::Hides, "any file on any drive"},
        {"c:", IgnoreCheck::Hides, "any file on drive C:"},
        {"d:\\", IgnoreCheck::Hides, "any file on drive D:"},
        {"\\temp\\", IgnoreCheck::Hides, "any file in a folder whose path contains \"\\temp\\\""},
        {"\\Temp\\", IgnoreCheck::Accept, ""},
    };
    for (const Case& c : cases) {
        const IgnoreCheck check = checkIgnoreEntry(c.entry, extensions);
        EXPECT_EQ(check.verdict, c.verdict) << c.entry;
        if (c.verdict == IgnoreCheck::Hides) {
            // The warning text is compared only for Hides verdicts; for the other verdicts it is
            // not checked.
            EXPECT_EQ(check.warning, std::string("With \"") + c.entry +
                                         "\" in the list, Velmora never scans " + c.says +
                                         ". Add it anyway?");
        }
    }
}

// The registry reads the same test prefix that env writes to, so values set through env are seen
// by it.
class OptionsDlgPrefixTest : public PrefixTest {
  protected:
    platform::Registry registry{prefix()};
};

// Every placement key goes, subkeys such as "deeper" included, while values under kOptionsKey
// stay. The report is empty both when keys were deleted and when there were none.
TEST_F(OptionsDlgPrefixTest, ResetDeletesThePlacementKeysOnly) {
    env.setRegistryString(RegRoot::CurrentUser, kPlacementKeys[1], "Left", "10");
    env.setRegistryString(RegRoot::CurrentUser, std::string(kPlacementKeys[4]) + "\\deeper", "x",
                          "1");
    env.setRegistryString(RegRoot::CurrentUser, kOptionsKey, "splash", "1");
    EXPECT_TRUE(resetSavedPlacements(registry).empty());
    for (const char* key : kPlacementKeys)
        EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, key)) << key;
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, kOptionsKey, "splash"), "1");
    EXPECT_TRUE(resetSavedPlacements(registry).empty());  // nothing left: nothing to report
}

// A host file under a mapped drive's folder becomes a drive-letter path with backslashes. The z:
// mapping is removed first so that no drive covers the outside folder, and the refusal then names
// that host path in message.
TEST_F(OptionsDlgPrefixTest, AChosenHostFileBecomesAWindowsPathOrIsRefused) {
    const auto folder = env.mapDrive('d');
    EXPECT_EQ(chosenWindowsPath(prefix(), folder / "logs" / "velmora.txt"),
              "D:\\logs\\velmora.txt");
    env.unmapDrive('z');
    const auto outside = env.makeFolder("outside") / "x.log";
    std::string message;
    EXPECT_EQ(chosenWindowsPath(prefix(), outside, &message), std::nullopt);
    EXPECT_NE(message.find(outside.string()), std::string::npos);
}

}  // namespace
}  // namespace velmora::test
