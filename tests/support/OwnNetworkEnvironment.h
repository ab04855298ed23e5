#pragma once
// The GoogleTest side of OwnNetwork.h, for a test file whose every case needs a network of its
// own.

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/OwnNetwork.h"

namespace test {

// Registered once in a test file (::testing::AddGlobalTestEnvironment), it moves the process
// into its own network before the first test; when it cannot, no test runs and the run fails.
class OwnNetworkEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(EnterOwnNetwork()) << "cannot make a network namespace: " << std::strerror(errno);
    }
};

}  // namespace test
