// SPDX-License-Identifier: GPL-3.0-or-later
// The scan's interval timer: elapsed time, file rate and time left, by the clock.

#include <gtest/gtest.h>

#include "support/enginefixture.h"
#include "ui/scantexts.h"

namespace velmora::test {
namespace {

class ScanTimerTest : public EngineFixture {};

TEST_F(ScanTimerTest, ElapsedTimeAndTimeLeftFollowTheClock) {
    startScanDialog();
    // 1000 files counted; then two files scanned in each second, the timer ticking after each.
    engine().startCounting();
    for (int i = 0; i < 1000; ++i) engine().countNamed("C:\\nothing-here");
    clock.set(0);
    engine().startScanning();
    for (uint32_t second = 1; second <= 65; ++second) {
        // Files of no scanned extension: counted, never opened.
        engine().check("C:\\a.txt");
        engine().check("C:\\b.txt");
        clock.set(second * 1000);
        engine().processMessages();
    }
    EXPECT_EQ(engine().counts().scancount, 130);
    EXPECT_EQ(scanDialog().elapsedtime, " 1 minute(s) and 05 second(s)");
    EXPECT_EQ(engine().counts().filerate, 2);
    // 870 files left at a mean of 2 files/s: 435 s, so 7 minutes and 15 seconds.
    EXPECT_EQ(scanDialog().timeleft, " 7 minute(s) and 15 second(s) @ 2.0 files/sec");
    EXPECT_EQ(shortenpath("C:\\one\\two\\three\\four\\five.exe", 12), "C:\\...\\five.exe");
    EXPECT_EQ(zeropad(5, 2), "05");
}

}  // namespace
}  // namespace velmora::test
