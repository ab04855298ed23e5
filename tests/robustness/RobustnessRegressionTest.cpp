// Faults found by fuzzing, kept as tests of the behaviour that replaced them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/protocol/DirectoryDatagram.h"
#include "tools/directory/DirectoryService.h"
#include "tools/directory/ServiceRegistry.h"

namespace {

struct LogCase {
    std::string label;
    std::string name;   // the service name as it arrives
    std::string inLog;  // how the log shows it
};

class DirectoryLogTest : public ::testing::TestWithParam<LogCase> {};

// A name from the network with control bytes once wrote a log line of its own ("registered
// GameServer at ...") that a reader of the log could not tell from a real one.
TEST_P(DirectoryLogTest, RegisteredNameStaysOnOneLine) {
    directory::ServiceRegistry registry(std::chrono::seconds(30));
    std::vector<std::string> lines;
    directory::DirectoryService service(registry, game::kClientDirectoryPort,
                                        [&](std::string_view line) { lines.emplace_back(line); });
    const game::DirectoryDatagram datagram = game::BuildRegisterDatagram(GetParam().name, 8000);
    service.Handle(datagram, static_cast<long>(datagram.size()), {{{10, 0, 0, 5}}, 4000},
                   directory::Clock::time_point{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "registered " + GetParam().inLog + " at 10.0.0.5:8000 (new)");
    // The name itself is kept as it came: only the log shows it escaped.
    EXPECT_TRUE(registry.Find(GetParam().name).has_value());
}

INSTANTIATE_TEST_SUITE_P(ControlBytes, DirectoryLogTest,
                         ::testing::Values(LogCase{"Plain", "GameServer", "GameServer"},
                                           LogCase{"LineFeed", "a\nregistered X", "a\\x0aregistered X"},
                                           LogCase{"CarriageReturnLineFeed", "cr\r\nlf", "cr\\x0d\\x0alf"},
                                           LogCase{"Tab", "tab\there", "tab\\x09here"},
                                           LogCase{"HighByte", "high\xff", "high\\xff"}),
                         [](const ::testing::TestParamInfo<LogCase>& info) { return info.param.label; });

}  // namespace
