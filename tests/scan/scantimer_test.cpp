// SPDX-License-Identifier: GPL-3.0-or-later
// The scan's interval timer: elapsed time, file rate and time left, by the clock.

#include <gtest/gtest.h>

#include "support/enginefixture.h"

namespace velmora::test {
namespace {

class ScanTimerTest : public EngineFixture {};

TEST_F(ScanTimerTest, ElapsedTimeAndTimeLeftFollowTheClock) {
    startScanDialog();
    engine().starttick = 0;
    engine().filecount = 1000;
    engine().scancount = 130;
    engine().ratesum = 128;  // 64 earlier ticks at 2 files/s
    clock.set(65000);
    engine().elapsedTimer();
    EXPECT_EQ(scanDialog().elapsedtime, " 1 minute(s) and 05 second(s)");
    EXPECT_EQ(engine().filerate, 2);
    // 870 files left at a mean of 2 files/s: 435 s, so 7 minutes and 15 seconds.
    EXPECT_EQ(scanDialog().timeleft, " 7 minute(s) and 15 second(s) @ 2.0 files/sec");
    EXPECT_EQ(shortenpath("C:\\one\\two\\three\\four\\five.exe", 12), "C:\\...\\five.exe");
    EXPECT_EQ(zeropad(5, 2), "05");
}

}  // namespace
}  // namespace velmora::test
