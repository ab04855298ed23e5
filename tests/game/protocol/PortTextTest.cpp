/*
 * Checks how typed port text becomes a 16-bit port, including text that is no valid port.
 */
#include "game/protocol/PortText.h"

#include <gtest/gtest.h>

namespace game {
namespace {

struct PortCase {
    const char* text;
    std::uint16_t port;
};

class PortTextTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortTextTest, ReadsLeadingNumberKeepingLow16Bits) {
    EXPECT_EQ(ParsePortText(GetParam().text), GetParam().port) << '"' << GetParam().text << '"';
}

// 70000 becomes 70000 - 65536 = 4464, and -1 becomes 65535. Blanks may precede the sign but not
// follow it, so "- 5" gives 0. Leading zeros do not switch to octal.
INSTANTIATE_TEST_SUITE_P(Rows, PortTextTest,
                         ::testing::Values(PortCase{"8000", 8000}, PortCase{"8000abc", 8000}, PortCase{"70000", 4464},
                                           PortCase{"", 0}, PortCase{"abc", 0}, PortCase{"  9000", 9000},
                                           PortCase{"\t\n42x", 42}, PortCase{"+80", 80}, PortCase{"-1", 65535},
                                           PortCase{"65536", 0}, PortCase{"- 5", 0}, PortCase{"12 34", 12},
                                           PortCase{"99999999999999999999", 65535}, PortCase{"00008001", 8001}));

}  // namespace
}  // namespace game
