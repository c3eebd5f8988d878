// SPDX-License-Identifier: GPL-3.0-or-later
// Every guard test runs on a session bus of its own, never the desktop's: the guard and the
// notification listener meet there, and nothing reaches the person's notification service.

#include <gtest/gtest.h>

#include "support/privatebus.h"

namespace velmora::test {
namespace {

class PrivateBusEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string error;
        if (!bus_.start(error)) GTEST_FAIL() << "no private session bus: " << error;
    }

  private:
    PrivateSessionBus bus_;
};

const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

}  // namespace
}  // namespace velmora::test
