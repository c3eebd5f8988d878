// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the windows make of a scan's figures, paths and phases, to the character.

#include "ui/scantexts.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ScanTexts, TimesAndRates) {
    // The scan is 65 s in, with 130 of 1010 files scanned at 2 files/s.
    const ScanCounts running{
        .scancount = 130, .filecount = 1010, .elapsedsecs = 65, .filerate = 2, .ratesum = 130};
    // elapsedText zero-pads the seconds, while namedElapsedText pads them with a space and writes
    // "minutes" and "seconds" without "(s)".
    EXPECT_EQ(elapsedText(5), " 0 minute(s) and 05 second(s)");
    EXPECT_EQ(elapsedText(65), " 1 minute(s) and 05 second(s)");
    EXPECT_EQ(namedElapsedText(65), " 1 minutes and  5 seconds");
    // 880 files left at 2 files/s.
    EXPECT_EQ(timeLeftText(running), " 7 minute(s) and 20 second(s) @ 2.0 files/sec");
    // 1090 - 130 = 960 files at 2 files/s is exactly 8 minutes, and a whole number of minutes
    // gives no text.
    ScanCounts wholeMinutes = running;
    wholeMinutes.filecount = 1090;  // 480 s
    EXPECT_EQ(timeLeftText(wholeMinutes), std::nullopt);
    EXPECT_EQ(timeLeftText({.scancount = 1, .filecount = 10, .elapsedsecs = 3}), std::nullopt);

    // driveStatistics shows the rate to one decimal, as in 2.0. With no filerate given, 3 files in
    // 1 s show as "3 files/s".
    EXPECT_EQ(driveStatistics(running), "130 files scanned in 1m:5s @ 2.0 files/s");
    EXPECT_EQ(driveStatistics({.scancount = 3, .elapsedsecs = 1}),
              "3 files scanned in 0m:1s @ 3 files/s");
    // namedStatistics shows the rate as a whole number, and 4 files with no time given show 4
    // files/s.
    EXPECT_EQ(namedStatistics(running), "130 files scanned in 1m:5s @ 2 files/s");
    EXPECT_EQ(namedStatistics({.scancount = 4}), "4 files scanned in 0m:0s @ 4 files/s");
}

TEST(ScanTexts, PathsAndPhases) {
    // "C:\" is 3 characters, plus 41 letters, plus "\b.exe" at 6, which makes 50. That is the
    // longest path shownPath passes whole. One character more and only the drive and the file name
    // stay, around "...".
    const std::string fifty = "C:\\" + std::string(41, 'a') + "\\b.exe";
    ASSERT_EQ(fifty.size(), 50u);
    EXPECT_EQ(shownPath(fifty), fifty);
    EXPECT_EQ(shownPath(fifty + "x"), "C:\\...\\b.exex");
    // With a limit of 12, shortenpath keeps the drive and the file name and drops the folders
    // between them.
    EXPECT_EQ(shortenpath("C:\\one\\two\\three\\four\\five.exe", 12), "C:\\...\\five.exe");
    EXPECT_EQ(zeropad(5, 2), "05");
    EXPECT_EQ(zeropad(123, 2), "123");

    // Only the archive's file name is shown, without its folder, followed by an arrow and the
    // member's name.
    EXPECT_EQ(archiveMemberText("C:\\data\\bundle.zip", "setup.exe"), "bundle.zip -> setup.exe");
    // A long member name keeps its last 27 characters.
    EXPECT_EQ(archiveMemberText("C:\\bundle.zip", "abcdefghijklmnopqrstuvwxyz.exe"),
              "bundle.zip -> ...defghijklmnopqrstuvwxyz.exe");

    // Each phase maps to one fixed sentence.
    EXPECT_EQ(phaseText(ScanPhase::Memory), "Scanning active memory... one moment");
    EXPECT_EQ(phaseText(ScanPhase::SystemInformation),
              "Gathering system information... one moment");
}

}  // namespace
}  // namespace velmora
