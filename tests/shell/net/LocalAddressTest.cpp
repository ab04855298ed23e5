// The local address lookup with a fake resolver and interface list.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/net/LocalAddress.h"
#include "tests/support/FakeHostResolver.h"

namespace shell {
namespace {

// Each table row sets up a resolver answer and an interface list, makes one call of
// LookupLocalAddress and compares the address it returns. The sink's record then shows whether the
// failure was reported, and the resolver's record shows which names it was asked for. A row
// without an expected address therefore also demands the message box and the cancel.
constexpr Ipv4Address kFirst{{10, 0, 0, 5}};
constexpr Ipv4Address kSecond{{192, 168, 1, 20}};
constexpr Ipv4Address kLoopbackAlias{{127, 0, 1, 1}};
constexpr Ipv4Address kInterface{{172, 16, 0, 9}};
constexpr Ipv4Address kOtherInterface{{172, 16, 0, 10}};

class FakeInterfaces final : public InterfaceList {
public:
    std::vector<Ipv4Address> addresses;
    std::vector<Ipv4Address> UpNonLoopbackAddresses() const override { return addresses; }
};

class RecordingSink final : public LookupFailureSink {
public:
    // Both kinds of call go into one list, since two separate lists would lose their order.
    std::vector<std::string> calls;
    void ShowLookupFailure(std::string_view text, std::string_view caption) override {
        calls.push_back("box:" + std::string(text) + "|" + std::string(caption));
    }
    void RequestCancel() override { calls.push_back("cancel"); }
};

// With hasList false the addresses are still filled in, so the NoAddressList row shows that the
// flag alone makes the lookup fail.
HostLookup Entry(std::vector<Ipv4Address> addresses, bool hasList = true) {
    HostEntry entry;
    entry.officialName = "host.example";
    entry.hasAddressList = hasList;
    entry.addresses = std::move(addresses);
    return {entry, 0};
}

struct LookupCase {
    const char* name;
    bool hasComputerName;
    HostLookup answer;
    std::vector<Ipv4Address> interfaces;
    std::optional<Ipv4Address> expected;
};

void PrintTo(const LookupCase& row, std::ostream* out) { *out << row.name; }

class LookupLocalAddressTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupLocalAddressTest, FindsAddressOrReportsFailure) {
    const LookupCase& row = GetParam();
    ::test::FakeHostResolver resolver;
    // The row's answer stays usable even without a name, so an empty resolver.asked proves that
    // the lookup gave up before asking.
    if (!row.hasComputerName) resolver.computerName.reset();
    resolver.otherwise = row.answer;
    FakeInterfaces interfaces;
    interfaces.addresses = row.interfaces;
    RecordingSink sink;

    const std::optional<Ipv4Address> found = LookupLocalAddress(resolver, interfaces, sink, "Client");

    EXPECT_EQ(found, row.expected);
    if (row.expected) {
        EXPECT_TRUE(sink.calls.empty());
    } else {
        // The box first, the cancel once it was dismissed.
        EXPECT_EQ(sink.calls, (std::vector<std::string>{"box:Failed to get local address!|Client", "cancel"}));
    }
    if (row.hasComputerName) {
        EXPECT_EQ(resolver.asked, std::vector<std::string>{*resolver.computerName});
    } else {
        EXPECT_TRUE(resolver.asked.empty());
    }
}

const LookupCase kLookupCases[] = {
    {"SeveralAddressesGiveTheFirst", true, Entry({kFirst, kSecond}), {kInterface}, kFirst},
    {"OrderOfTheAnswerDecides", true, Entry({kSecond, kFirst}), {}, kSecond},
    {"NoAddressInList", true, Entry({}), {kInterface}, std::nullopt},
    {"NoAddressList", true, Entry({kFirst}, false), {kInterface}, std::nullopt},
    {"NoHostEntry", true, HostLookup{std::nullopt, WSAHOST_NOT_FOUND}, {kInterface}, std::nullopt},
    {"NoComputerName", false, Entry({kFirst}), {kInterface}, std::nullopt},
    {"LoopbackAnswerTakesFirstInterface",
     true,
     Entry({kLoopbackAlias, kFirst}),
     {kInterface, kOtherInterface},
     kInterface},
    {"LoopbackWithoutInterfaceKeepsLoopback", true, Entry({kLoopbackAlias}), {}, kLoopbackAlias},
};

INSTANTIATE_TEST_SUITE_P(Cases, LookupLocalAddressTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
