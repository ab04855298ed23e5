// The dotted text form of an address, both ways.

#include "shell/net/Ipv4.h"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(FormatDottedTest, WritesBytesInNetworkOrder) {
    EXPECT_EQ(FormatDotted(Ipv4Address{{10, 0, 0, 5}}), "10.0.0.5");
    EXPECT_EQ(FormatDotted(Ipv4Address{{255, 255, 255, 255}}), "255.255.255.255");
    EXPECT_EQ(FormatDotted(Ipv4Address{{0, 0, 0, 0}}), "0.0.0.0");
}

TEST(FormatEndpointTest, JoinsAddressAndPortWithAColon) {
    EXPECT_EQ(FormatEndpoint({{{10, 77, 0, 12}}, 8000}), "10.77.0.12:8000");
    EXPECT_EQ(FormatEndpoint({{{127, 0, 0, 1}}, 65535}), "127.0.0.1:65535");
}

struct DottedCase {
    const char* name;
    const char* text;
    std::optional<Ipv4Address> expected;
};

void PrintTo(const DottedCase& row, std::ostream* out) { *out << row.name; }

class ParseDottedTest : public ::testing::TestWithParam<DottedCase> {};

TEST_P(ParseDottedTest, ReadsFourNumbersOrNothing) { EXPECT_EQ(ParseDotted(GetParam().text), GetParam().expected); }

constexpr DottedCase kDottedCases[] = {
    {"Plain", "10.0.0.1", Ipv4Address{{10, 0, 0, 1}}},
    {"Extremes", "255.0.255.0", Ipv4Address{{255, 0, 255, 0}}},
    {"ThreeDigitsWithZeros", "010.001.000.009", Ipv4Address{{10, 1, 0, 9}}},
    {"ByteTooLarge", "10.0.0.256", std::nullopt},
    {"FourDigits", "10.0.0.0001", std::nullopt},
    {"ThreeParts", "10.0.1", std::nullopt},
    {"FiveParts", "10.0.0.1.2", std::nullopt},
    {"TrailingPoint", "10.0.0.1.", std::nullopt},
    {"EmptyPart", "10..0.1", std::nullopt},
    {"Sign", "10.-1.0.1", std::nullopt},
    {"Plus", "10.+1.0.1", std::nullopt},
    {"MinusZero", "10.9.-0.1", std::nullopt},
    {"MinusZeroFirst", "-0.9.0.1", std::nullopt},
    {"MinusZeroLast", "10.9.0.-0", std::nullopt},
    {"PlusFirst", "+5.9.0.1", std::nullopt},
    {"Letters", "10.0.0.x", std::nullopt},
    {"Space", "10.0.0.1 ", std::nullopt},
    {"Empty", "", std::nullopt},
    {"Name", "localhost", std::nullopt},
};

// GoogleTest builds test names from these, so a row's name must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ParseDottedTest, ::testing::ValuesIn(kDottedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseDottedTest, ReadsBackWhatFormatDottedWrites) {
    for (const Ipv4Address address : {Ipv4Address{{1, 2, 3, 4}}, kLimitedBroadcast, kAnyAddress}) {
        EXPECT_EQ(ParseDotted(FormatDotted(address)), address);
    }
}

}  // namespace
}  // namespace shell
