// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "registry/registry.h"
#include "settings/options.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using platform::RegRoot;

// The program folder ends in a backslash because the default log file name is built by appending
// to it.
constexpr const char* kLocal = "C:\\Program Files\\Velmora\\";

class OptionsTest : public PrefixTest {
  protected:
    // Reads go through this registry object, and writes go through env (see store()), so each test
    // checks what the other side sees.
    platform::Registry registry{prefix()};

    void store(const char* name, const char* value) {
        env.setRegistryString(RegRoot::CurrentUser, kOptionsKey, name, value);
    }
    std::optional<std::string> stored(const char* name) {
        return registry.readString(RegRoot::CurrentUser, kOptionsKey, name);
    }
};

TEST_F(OptionsTest, FirstStartGivesTheDefaultsAndCreatesTheKey) {
    optionsrec o;
    LoadOptions(registry, kLocal, o);
    EXPECT_TRUE(registry.keyExists(RegRoot::CurrentUser, kOptionsKey));
    EXPECT_TRUE(o.splash);
    EXPECT_FALSE(o.floppychk || o.updatechk || o.ombrixstartup || o.autoscan || o.scanzips ||
                 o.scanstealth || o.backup || o.autoclean || o.quiet);
    EXPECT_TRUE(o.logoptions.log);
    EXPECT_EQ(o.logoptions.filename, "C:\\Program Files\\Velmora\\logfile.txt");
    EXPECT_TRUE(o.logoptions.restrict);
    EXPECT_EQ(o.logoptions.restrictk, 100);
    EXPECT_FALSE(o.proxy.useproxy);
    EXPECT_EQ(o.proxy.proxyport, "8080");
    EXPECT_TRUE(o.ignore.empty());
}

// Each pass loads into a fresh optionsrec, so a failed parse shows the default of 100 rather than
// the value from the previous case.
TEST_F(OptionsTest, NumbersAndBooleansFallBackToTheirDefaults) {
    struct Case {
        const char* stored;
        int32_t expected;
    } cases[] = {{"250", 250},  {" -3", -3},    {"$1F", 31}, {"0x10", 16},
                 {"true", 100}, {"12abc", 100}, {"", 100},   {"0x", 100}};
    for (const Case& c : cases) {
        store("K", c.stored);
        optionsrec o;
        LoadOptions(registry, kLocal, o);
        EXPECT_EQ(o.logoptions.restrictk, c.expected) << c.stored;
    }
    store("splash", "true");
    // Any nonzero number counts as true, so 2 turns backup on.
    store("backup", "2");
    optionsrec o;
    LoadOptions(registry, kLocal, o);
    EXPECT_TRUE(o.splash);  // "true" is no number: the default
    EXPECT_TRUE(o.backup);
}

// The choice stored (the Options dialog writes UseProxy and UseDefault) decides whether a
// proxy is used; options that never stored one use the address they give.
TEST_F(OptionsTest, TheStoredProxyChoiceDecides) {
    struct Case {
        const char* useProxy;  // nullptr: not stored
        const char* useDefault;
        const char* address;
        bool useproxy, usedefault;
    };
    const Case cases[] = {
        {"1", "1", "", true, true},  // the desktop's proxy, none of the options' own
        {"0", "0", "cache.example", false, false},
        {"1", "0", "cache.example", true, false},
        {"0", "1", "", false, true},
        {nullptr, nullptr, "cache.example", true, false},
        {nullptr, nullptr, "", false, false},
    };
    for (const Case& c : cases) {
        // Both values are removed first so that each case starts with neither of them stored.
        for (const char* name : {"UseProxy", "UseDefault"})
            registry.deleteValue(RegRoot::CurrentUser, kOptionsKey, name);
        if (c.useProxy) store("UseProxy", c.useProxy);
        if (c.useDefault) store("UseDefault", c.useDefault);
        store("proxyaddress", c.address);
        optionsrec o;
        LoadOptions(registry, kLocal, o);
        const std::string what = std::string(c.useProxy ? c.useProxy : "-") + "/" +
                                 (c.useDefault ? c.useDefault : "-") + "/" + c.address;
        EXPECT_EQ(o.proxy.useproxy, c.useproxy) << what;
        EXPECT_EQ(o.proxy.usedefault, c.usedefault) << what;
    }
}

TEST_F(OptionsTest, TheSystemProxySettingSplitsAtItsFirstColon) {
    env.setRegistryString(RegRoot::CurrentUser, kInternetSettingsKey, "ProxyServer",
                          "http=proxy:80;ftp=other:21");
    optionsrec o;
    LoadOptions(registry, kLocal, o);
    EXPECT_EQ(o.proxy.defaultaddress, "http=proxy");
    // Everything after the first colon becomes the port, later colons and the ftp entry included.
    EXPECT_EQ(o.proxy.defaultport, "80;ftp=other:21");

    // With no colon the whole value is taken as the port and the address is left empty.
    env.setRegistryString(RegRoot::CurrentUser, kInternetSettingsKey, "ProxyServer", "3128");
    LoadOptions(registry, kLocal, o);
    EXPECT_EQ(o.proxy.defaultaddress, "");
    EXPECT_EQ(o.proxy.defaultport, "3128");
}

TEST_F(OptionsTest, SaveWritesStringValuesAndDropsTheOldRunEntry) {
    // Older versions named a program that never existed here; the guard starts with the
    // desktop session instead.
    env.setRegistryString(RegRoot::LocalMachine, kRunKey, "ombrix",
                          "C:\\Program Files\\Velmora\\ombrix.exe");
    optionsrec o;
    LoadOptions(registry, kLocal, o);
    // Five entries are stored as ignore0 to ignore4, and a negative K is written as the text "-5".
    o.ignore = {"a", "b", "c", "d", "e"};
    o.ombrixstartup = true;
    o.logoptions.restrictk = -5;
    ASSERT_TRUE(SaveOptions(registry, kLocal, o));
    EXPECT_EQ(stored("ignore4"), "e");
    EXPECT_EQ(stored("K"), "-5");
    EXPECT_EQ(stored("splash"), "1");
    EXPECT_EQ(stored("ombrixstartup"), "1");
    EXPECT_FALSE(registry.readString(RegRoot::LocalMachine, kRunKey, "ombrix"));
    // Every value under the options key has to be stored as a string, numbers and booleans
    // included.
    for (const std::string& name : registry.valueNames(RegRoot::CurrentUser, kOptionsKey)) {
        EXPECT_EQ(registry.readValue(RegRoot::CurrentUser, kOptionsKey, name)->type,
                  platform::kRegSz)
            << name;
    }

    o.ignore = {"x", "y"};
    o.ombrixstartup = false;
    // Saving a shorter list has to delete the old ignore2 to ignore4, or a later load could read
    // them back.
    ASSERT_TRUE(SaveOptions(registry, kLocal, o));
    EXPECT_EQ(stored("ignorecount"), "2");
    EXPECT_EQ(stored("ignore1"), "y");
    EXPECT_FALSE(stored("ignore2"));
    EXPECT_FALSE(stored("ignore4"));
    EXPECT_FALSE(registry.readString(RegRoot::LocalMachine, kRunKey, "ombrix"));

    optionsrec back;
    LoadOptions(registry, kLocal, back);
    EXPECT_EQ(back.ignore, o.ignore);
    EXPECT_EQ(back.logoptions.restrictk, -5);
}

TEST_F(OptionsTest, MissingIgnoreEntriesComeBackEmpty) {
    store("ignorecount", "3");
    store("ignore1", "*.txt");
    optionsrec o;
    LoadOptions(registry, kLocal, o);
    // Entries the count covers but that are not stored load as empty strings, so positions are
    // kept: "*.txt" stays at index 1.
    EXPECT_EQ(o.ignore, (std::vector<std::string>{"", "*.txt", ""}));

    store("ignorecount", "2000000000");  // damaged: bounded, not read for ever
    LoadOptions(registry, kLocal, o);
    // A damaged count is capped at 10000 entries, and the stored ignore1 still loads at index 1.
    EXPECT_EQ(o.ignore.size(), 10000u);
    EXPECT_EQ(o.ignore[1], "*.txt");
}

}  // namespace
}  // namespace velmora::test
