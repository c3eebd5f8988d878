// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of a Windows installation: hives made by the tests' own generator and filled
// through hivex, read and changed through the registry's calls.

#include "registry/hiveregistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "registry/restartremoval.h"
#include "support/testhive.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using platform::RegStatus;
using platform::RegValue;
using ::testing::ElementsAre;

// kRun is the path as it is asked for under a root key. kHiveRun is the same key inside the
// SOFTWARE hive file, whose own root already stands for Software under LocalMachine. The user hive
// is filled with kRun because its root is the CurrentUser root.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kHiveRun = "Microsoft\\Windows\\CurrentVersion\\Run";

class HiveRegistryTest : public ::testing::Test {
  protected:
    HiveRegistryTest() {
        // The SOFTWARE and SYSTEM hives sit in a config folder and one user's NTUSER.DAT in that
        // user's folder, and work is handed to the registry along with them.
        software = env.base() / "config" / "SOFTWARE";
        system = env.base() / "config" / "SYSTEM";
        user = env.base() / "alice" / "NTUSER.DAT";
        work = env.makeFolder("work");
        for (const fs::path& hive : {software, system, user}) writeEmptyHive(hive);
        // Select\Current of 2 makes ControlSet002 the current control set, which both
        // CurrentControlSet paths and removals at restart are expected to reach.
        setHiveValue(system, "Select", "Current", 4, hiveDword(2));
        // Both control sets get a Session Manager key, so the removal test can show that only the
        // current one receives the value.
        addHiveKey(system, "ControlSet001\\Control\\Session Manager");
        addHiveKey(system, "ControlSet002\\Control\\Session Manager");
    }

    // A non-empty readOnlyReason makes every change fail with IoError while reads still work.
    // settings and the key path given last keep the program's own options out of the hives.
    platform::Registry open(std::string readOnlyReason = {}) {
        return platform::Registry(std::make_unique<platform::HiveRegistry>(
            platform::HiveFiles{software, system, user, work, std::move(readOnlyReason)}, &settings,
            "Software\\Kestrova Development\\Velmora"));
    }

    static fs::path backupOf(const fs::path& hive) {
        fs::path backup = hive;
        // The backup lies beside its hive, under the hive's name plus kHiveBackupSuffix.
        backup += platform::kHiveBackupSuffix;
        return backup;
    }

    TestPrefix env;
    // settings is built from env's prefix, so it is declared after env.
    platform::Registry settings{env.prefix()};
    fs::path software, system, user, work;
};

TEST_F(HiveRegistryTest, EachRootReadsItsHiveWithEveryValueType) {
    setHiveValue(software, kHiveRun, "sz", 1, hiveText("C:\\a.exe"));
    setHiveValue(software, kHiveRun, "expand", 2, hiveText("%windir%\\b.exe"));
    setHiveValue(software, kHiveRun, "multi", 7, hiveMultiText({"x", "", "y"}));
    setHiveValue(software, kHiveRun, "dword", 4, hiveDword(0x1234));
    setHiveValue(software, kHiveRun, "binary", 3, std::string("\x01\x00\xff", 3));
    setHiveValue(software, "Classes\\exefile\\shell\\open\\command", "", 1, hiveText("\"%1\" %*"));
    setHiveValue(user, kRun, "mine", 1, hiveText("C:\\Users\\alice\\c.exe"));
    setHiveValue(system, "ControlSet002\\Control", "Chosen", 1, hiveText("two"));
    setHiveValue(system, "ControlSet001\\Control", "Chosen", 1, hiveText("one"));
    platform::Registry registry = open();

    // Values are listed in the order they were stored in the hive.
    EXPECT_THAT(registry.valueNames(RegRoot::LocalMachine, kRun),
                ElementsAre("sz", "expand", "multi", "dword", "binary"));
    // The name is matched without case, but the value comes back under its stored name "sz". Its
    // text is converted from the hive's UTF-16 and ends in one NUL, 9 bytes in all.
    const auto sz = registry.readValue(RegRoot::LocalMachine, kRun, "SZ");
    ASSERT_TRUE(sz);
    EXPECT_EQ(sz->name, "sz");
    EXPECT_EQ(sz->type, platform::kRegSz);
    EXPECT_EQ(sz->data, std::string("C:\\a.exe\0", 9));
    EXPECT_EQ(registry.readValue(RegRoot::LocalMachine, kRun, "expand")->type,
              platform::kRegExpandSz);
    // A multi-string of "x", "" and "y" comes back as each string with its NUL plus a final NUL:
    // six bytes.
    EXPECT_EQ(registry.readValue(RegRoot::LocalMachine, kRun, "multi")->data,
              std::string("x\0\0y\0\0", 6));
    // DWORD data is the little-endian 0x1234: 34 12 00 00.
    EXPECT_EQ(registry.readValue(RegRoot::LocalMachine, kRun, "dword")->data,
              std::string("\x34\x12\0\0", 4));
    EXPECT_EQ(registry.readValue(RegRoot::LocalMachine, kRun, "binary")->data,
              std::string("\x01\x00\xff", 3));

    // ClassesRoot is read from the Classes key of the SOFTWARE hive.
    EXPECT_EQ(registry.readString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""),
              "\"%1\" %*");
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, kRun, "mine"), "C:\\Users\\alice\\c.exe");
    // CurrentControlSet resolves through Select\Current to ControlSet002, and the hive name after
    // LocalMachine is matched without case.
    EXPECT_EQ(
        registry.readString(RegRoot::LocalMachine, "System\\CurrentControlSet\\Control", "Chosen"),
        "two");
    EXPECT_EQ(
        registry.readString(RegRoot::LocalMachine, "SYSTEM\\ControlSet001\\Control", "Chosen"),
        "one");
    EXPECT_TRUE(registry.keyExists(RegRoot::LocalMachine, "software\\microsoft"));
    // No SAM hive is given, so its keys do not exist; likewise the Users root has no hive and
    // reads nothing.
    EXPECT_FALSE(registry.keyExists(RegRoot::LocalMachine, "SAM\\SAM"));
    EXPECT_THAT(registry.subkeys(RegRoot::LocalMachine, "Software\\Microsoft\\Windows"),
                ElementsAre("CurrentVersion"));
    EXPECT_FALSE(registry.readValue(RegRoot::Users, ".DEFAULT", "x"));
}

TEST_F(HiveRegistryTest, CurrentConfigFollowsTheLinkOfHardwareProfiles) {
    setHiveValue(system, "ControlSet002\\Hardware Profiles\\0001\\Software", "Profile", 1,
                 hiveText("first"));
    // A link key: its target as a REG_LINK value, in UTF-16 without a NUL.
    std::string target =
        hiveText("\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet002\\Hardware Profiles\\0001");
    // hiveText ends the text with a two-byte UTF-16 NUL, which a link target does not carry.
    target.resize(target.size() - 2);
    setHiveValue(system, "ControlSet002\\Hardware Profiles\\Current", "SymbolicLinkValue", 6,
                 target);
    platform::Registry registry = open();
    // CurrentConfig\Software is reached through the link in Hardware Profiles\Current, which
    // points to profile 0001 of ControlSet002.
    EXPECT_EQ(registry.readString(RegRoot::CurrentConfig, "Software", "Profile"), "first");
}

TEST_F(HiveRegistryTest, ChangesReachTheHiveAndTheBackupKeepsItAsItWasOnce) {
    setHiveValue(software, kHiveRun, "first", 1, hiveText("C:\\one.exe"));
    setHiveValue(software, kHiveRun, "evil", 1, hiveText("C:\\evil.exe"));
    setHiveValue(software, kHiveRun, "last", 4, hiveDword(7));
    setHiveValue(software, "EvilCorp\\Sub\\Deeper", "x", 1, hiveText("y"));
    // The untouched hive bytes are taken before any change, so the backup can be compared with
    // them.
    const std::string original = readHostFile(software);
    platform::Registry registry = open();

    // The value name is matched without case.
    EXPECT_EQ(registry.deleteValue(RegRoot::LocalMachine, kRun, "EVIL"), RegStatus::Ok);
    // Removing a key also takes its subkeys Sub\Deeper with it.
    EXPECT_EQ(registry.deleteKey(RegRoot::LocalMachine, "Software\\EvilCorp"), RegStatus::Ok);
    EXPECT_EQ(
        registry.setValue(RegRoot::LocalMachine, kRun, RegValue::text("first", "C:\\new.exe")),
        RegStatus::Ok);
    // Missing keys are created by default, here under Classes in the SOFTWARE hive.
    EXPECT_EQ(registry.setValue(RegRoot::ClassesRoot, "made\\here", RegValue::dword("n", 5)),
              RegStatus::Ok);
    EXPECT_EQ(registry.deleteValue(RegRoot::LocalMachine, kRun, "evil"), RegStatus::NotFound);
    // With the final argument false, a missing key is not created and the call reports NotFound.
    EXPECT_EQ(registry.setValue(RegRoot::LocalMachine, "Software\\Missing", RegValue::dword("n", 1),
                                false),
              RegStatus::NotFound);

    // hivex itself reads the new file; values keep their places.
    EXPECT_EQ(hiveValue(software, kHiveRun, "first"), (HiveValue{1, hiveText("C:\\new.exe")}));
    EXPECT_FALSE(hiveValue(software, kHiveRun, "evil"));
    EXPECT_EQ(hiveValue(software, kHiveRun, "last"), (HiveValue{4, hiveDword(7)}));
    EXPECT_THAT(registry.valueNames(RegRoot::LocalMachine, kRun), ElementsAre("first", "last"));
    EXPECT_FALSE(hiveKeyExists(software, "EvilCorp"));
    EXPECT_EQ(hiveValue(software, "Classes\\made\\here", "n"), (HiveValue{4, hiveDword(5)}));
    // The backup holds the hive exactly as it was before the first change.
    EXPECT_EQ(readHostFile(backupOf(software)), original);
    EXPECT_FALSE(fs::exists(backupOf(system)));  // never changed: never copied

    // A later session finds the backup there and leaves it as the oldest state.
    platform::Registry later = open();
    // A second change in a new session leaves the existing backup as it is.
    EXPECT_EQ(later.deleteValue(RegRoot::LocalMachine, kRun, "last"), RegStatus::Ok);
    EXPECT_EQ(readHostFile(backupOf(software)), original);
}

TEST_F(HiveRegistryTest, RemovalAtRestartGoesToTheCurrentControlSet) {
    setHiveValue(system, "ControlSet002\\Control\\Session Manager", "PendingFileRenameOperations",
                 7, hiveMultiText({"\\??\\C:\\old.tmp", ""}));
    platform::Registry registry = open();
    EXPECT_EQ(platform::addPendingDelete(registry, "C:\\Windows\\evil.exe"), RegStatus::Ok);
    EXPECT_EQ(
        hiveValue(system, "ControlSet002\\Control\\Session Manager", "PendingFileRenameOperations"),
        (HiveValue{7,
                   hiveMultiText({"\\??\\C:\\old.tmp", "", "\\??\\C:\\Windows\\evil.exe", ""})}));
    EXPECT_FALSE(hiveValue(system, "ControlSet001\\Control\\Session Manager",
                           "PendingFileRenameOperations"));
}

TEST_F(HiveRegistryTest, TheProgramsOwnKeyStaysOnTheLinuxSide) {
    const std::string before = readHostFile(user);
    platform::Registry registry = open();
    // Under CurrentUser, a path starting with the program's own key is served by settings. The
    // user's hive file therefore stays byte for byte the same.
    const std::string key = "\\Software\\Kestrova Development\\Velmora\\Options";
    EXPECT_EQ(registry.setValue(RegRoot::CurrentUser, key, RegValue::text("log", "1")),
              RegStatus::Ok);
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, key, "log"), "1");
    EXPECT_EQ(settings.readString(RegRoot::CurrentUser, key, "log"), "1");
    EXPECT_EQ(readHostFile(user), before);
}

TEST_F(HiveRegistryTest, WhatMustNotChangeIsRefusedAndLeftAsItWas) {
    setHiveValue(software, kHiveRun, "evil", 1, hiveText("C:\\evil.exe"));
    const std::string original = readHostFile(software);
    {
        platform::Registry registry = open("the partition is mounted read-only");
        EXPECT_EQ(registry.readString(RegRoot::LocalMachine, kRun, "evil"), "C:\\evil.exe");
        // Removals at restart are refused as well, since they too would write a hive.
        EXPECT_EQ(registry.deleteValue(RegRoot::LocalMachine, kRun, "evil"), RegStatus::IoError);
        EXPECT_EQ(platform::addPendingDelete(registry, "C:\\evil.exe"), RegStatus::IoError);
    }
    platform::Registry registry = open();
    // Root keys and hive roots are never removed.
    EXPECT_EQ(registry.deleteKey(RegRoot::LocalMachine, "Software"), RegStatus::IoError);
    EXPECT_EQ(registry.deleteKey(RegRoot::ClassesRoot, ""), RegStatus::IoError);
    EXPECT_EQ(registry.deleteKey(RegRoot::CurrentUser, "\\"), RegStatus::IoError);
    // Since nothing was changed, no hive was copied and no backup exists.
    EXPECT_EQ(readHostFile(software), original);
    EXPECT_FALSE(fs::exists(backupOf(software)));
    EXPECT_FALSE(fs::exists(backupOf(user)));
}

TEST_F(HiveRegistryTest, TextBeyondLatin1IsReadAndWrittenWhole) {
    using namespace std::string_literals;
    // Key and value names are given in UTF-8 and found in the hive under their UTF-16 forms.
    const std::string key = "EvilCorp\\\xe4\xb8\xad\xe6\x96\x87";  // U+4E2D U+6587
    const std::string name = "\xe5\x90\x8d";                       // U+540D
    // U+041F U+0440 U+0438 and its NUL, in UTF-16LE; and a REG_SZ of an odd length.
    const std::string cyrillic = "\x1f\x04\x40\x04\x38\x04\0\0"s;
    // This REG_SZ is three bytes long, an odd length, and has no full UTF-16 unit at its end.
    const std::string odd = "a\0b"s;
    setHiveValue(software, key, name, 1, cyrillic);
    setHiveValue(software, "EvilCorp", "odd", 1, odd);
    platform::Registry registry = open();
    EXPECT_THAT(registry.subkeys(RegRoot::LocalMachine, "Software\\EvilCorp"),
                ElementsAre("\xe4\xb8\xad\xe6\x96\x87"));
    const auto text = registry.readValue(RegRoot::LocalMachine, "Software\\" + key, name);
    const auto oddValue = registry.readValue(RegRoot::LocalMachine, "Software\\EvilCorp", "odd");
    ASSERT_TRUE(text && oddValue);
    // The UTF-16LE text comes back as UTF-8 with a single NUL.
    EXPECT_EQ(text->data, "\xd0\x9f\xd1\x80\xd0\xb8\0"s);

    // Taken out and put back as a restore does: the same bytes in the hive.
    EXPECT_EQ(registry.deleteKey(RegRoot::LocalMachine, "Software\\EvilCorp"), RegStatus::Ok);
    // Writing back the values exactly as they were read must give the hive the very bytes it held,
    // for the odd-length value too.
    EXPECT_EQ(registry.setValue(RegRoot::LocalMachine, "Software\\" + key, *text), RegStatus::Ok);
    EXPECT_EQ(registry.setValue(RegRoot::LocalMachine, "Software\\EvilCorp", *oddValue),
              RegStatus::Ok);
    EXPECT_EQ(hiveValue(software, key, name), (HiveValue{1, cyrillic}));
    EXPECT_EQ(hiveValue(software, "EvilCorp", "odd"), (HiveValue{1, odd}));
}

TEST_F(HiveRegistryTest, AKeyHoldingALargeValueIsNeverRewritten) {
    // Windows keeps such data in big-data records, which a rewrite would not make.
    setHiveValue(software, kHiveRun, "evil", 1, hiveText("C:\\evil.exe"));
    // A 20,000-byte value makes its whole key unchangeable, so removing the small value beside it
    // fails and the file keeps its bytes.
    setHiveValue(software, kHiveRun, "blob", 3, std::string(20000, 'x'));
    const std::string original = readHostFile(software);
    platform::Registry registry = open();
    EXPECT_EQ(registry.deleteValue(RegRoot::LocalMachine, kRun, "evil"), RegStatus::IoError);
    EXPECT_EQ(readHostFile(software), original);
    EXPECT_EQ(registry.readString(RegRoot::LocalMachine, kRun, "evil"), "C:\\evil.exe");
}

TEST_F(HiveRegistryTest, AHiveWindowsDidNotFinishWritingIsReadButNeverWritten) {
    setHiveValue(software, kHiveRun, "evil", 1, hiveText("C:\\evil.exe"));
    markHiveUnfinished(software);
    const std::string bytes = readHostFile(software);
    auto hives = std::make_unique<platform::HiveRegistry>(
        platform::HiveFiles{software, system, user, work, {}});
    // The reference stays valid after the move, because only the unique_ptr moves while the object
    // it owns stays where it is.
    platform::HiveRegistry& backend = *hives;
    platform::Registry registry(std::move(hives));

    EXPECT_EQ(registry.readString(RegRoot::LocalMachine, kRun, "evil"), "C:\\evil.exe");
    EXPECT_EQ(registry.deleteValue(RegRoot::LocalMachine, kRun, "evil"), RegStatus::IoError);
    // Only the unfinished hive's root reports a reason; the user's hive stays changeable.
    EXPECT_THAT(backend.unchangeableReason(RegRoot::LocalMachine),
                ::testing::HasSubstr("did not finish writing"));
    EXPECT_EQ(backend.unchangeableReason(RegRoot::CurrentUser), "");
    EXPECT_EQ(readHostFile(software), bytes);
}

TEST_F(HiveRegistryTest, ADamagedHiveReadsAsUnreadableAndIsNeverReplaced) {
    // The file starts with "regf" but holds no hive behind it.
    writeHostFile(user, "regf but nothing else");
    platform::Registry registry = open();
    // Only the damaged hive's root is unreadable; the other roots still read their own hives.
    EXPECT_FALSE(registry.readable(RegRoot::CurrentUser));
    EXPECT_TRUE(registry.readable(RegRoot::LocalMachine));
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, kRun));
    // A write to the damaged hive fails, and the file is not replaced by a new hive.
    EXPECT_EQ(registry.setValue(RegRoot::CurrentUser, kRun, RegValue::text("x", "y")),
              RegStatus::IoError);
    EXPECT_EQ(readHostFile(user), "regf but nothing else");
}

}  // namespace
}  // namespace velmora::test
