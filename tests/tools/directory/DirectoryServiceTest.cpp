// The Directory Service stand-in: its table with expiry, its command line, and the whole service
// on a loopback socket answering real datagrams, with a clock the test moves by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/protocol/DirectoryDatagram.h"
#include "shell/net/Socket.h"
#include "tests/support/Loopback.h"
#include "tools/directory/DirectoryOptions.h"
#include "tools/directory/DirectoryServer.h"
#include "tools/directory/ServiceRegistry.h"

namespace directory {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// The checks go from the inside out: the registry with time points passed in, then ParseOptions
// and UsageText as plain values, then a DirectoryServer answering over UDP. The fixture holds an
// asker socket, two registering sockets, a log and a clock; the service writes to the log and
// reads the clock through callbacks, so a test moves time by changing now_ and sees a handled
// datagram as a new log line. Deliver sends and waits for that line, TakeReply reads the answer,
// and Resolve joins the two. An expiry line must be drained with ServeOnce before the next
// Deliver, which accepts exactly one new line.
constexpr shell::Ipv4Address kAsker{{127, 0, 0, 1}};
constexpr shell::Ipv4Address kServerA{{127, 0, 0, 2}};
constexpr shell::Ipv4Address kServerB{{127, 0, 0, 3}};

// --- The table ---

TEST(ServiceRegistryTest, AddsRefreshesReplacesAndExpires) {
    const Clock::time_point start{};
    // An entry lives 30 s from its latest registration. The registry takes the time as an
    // argument, so nothing here has to wait.
    ServiceRegistry registry(30s);
    EXPECT_EQ(registry.Register("GameServer", {kServerA, 8000}, start), RegisterOutcome::Added);
    // The same name with the same endpoint is a refresh; a different endpoint under that name, as
    // in the next registration, is a replacement.
    EXPECT_EQ(registry.Register("GameServer", {kServerA, 8000}, start + 20s), RegisterOutcome::Refreshed);
    shell::Ipv4Endpoint previous;
    EXPECT_EQ(registry.Register("GameServer", {kServerB, 9000}, start + 25s, &previous), RegisterOutcome::Replaced);
    // The optional out parameter receives the endpoint that was displaced. The extra parentheses
    // keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(previous, (shell::Ipv4Endpoint{kServerA, 8000}));
    EXPECT_EQ(registry.Find("GameServer"), (shell::Ipv4Endpoint{kServerB, 9000}));
    EXPECT_EQ(registry.Find("gameserver"), std::nullopt) << "names match exactly";

    EXPECT_THAT(registry.Expire(start + 54s), IsEmpty()) << "refreshed at 25 s, so alive until 55 s";
    // The limit is inclusive: the last registration was at 25 s, so at 55 s the entry is exactly
    // 30 s old and is dropped. Expire hands back what it removed, which lets a caller log the
    // names.
    const std::vector<ServiceEntry> dropped = registry.Expire(start + 55s);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].name, "GameServer");
    EXPECT_EQ(registry.Find("GameServer"), std::nullopt);
}

TEST(ServiceRegistryTest, RefusesNewNamesWhenFullButRefreshesKnownOnes) {
    const Clock::time_point now{};
    ServiceRegistry registry(30s);
    // All names are registered at the same instant, so no entry can expire and make room while the
    // table fills.
    for (std::size_t i = 0; i < kMaxServices; ++i) {
        std::string name = "s";
        name += std::to_string(i);
        ASSERT_EQ(registry.Register(name, {kServerA, 1}, now), RegisterOutcome::Added);
    }
    EXPECT_EQ(registry.Register("one-too-many", {kServerA, 1}, now), RegisterOutcome::Refused);
    // A full table still accepts a new endpoint for a name it already holds, because that needs no
    // extra entry; the size stays at kMaxServices.
    EXPECT_EQ(registry.Register("s0", {kServerB, 2}, now), RegisterOutcome::Replaced);
    EXPECT_EQ(registry.Size(), kMaxServices);
}

// --- The command line ---

struct OptionsCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters and digits.
    const char* name;
    // The views refer to string literals, which outlive the test run; a view of a temporary string
    // would dangle by the time the test reads it.
    std::vector<std::string_view> arguments;
    ParsedOptions::Kind kind;
    // Compared for Kind::Run only; the other rows leave it as {}.
    DirectoryOptions expected;
};

class OptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, Parses) {
    const ParsedOptions parsed = ParseOptions(GetParam().arguments);
    EXPECT_EQ(parsed.kind, GetParam().kind) << parsed.error;
    if (parsed.kind == ParsedOptions::Kind::Error) {
        // An error must come with a message, though its wording is left open here.
        EXPECT_FALSE(parsed.error.empty());
    }
    // Help, version and error results end here, since their rows carry no expected options.
    if (parsed.kind != ParsedOptions::Kind::Run) return;
    EXPECT_EQ(parsed.options.bind, GetParam().expected.bind);
    EXPECT_EQ(parsed.options.port, GetParam().expected.port);
    EXPECT_EQ(parsed.options.replyPort, GetParam().expected.replyPort);
    EXPECT_EQ(parsed.options.expirySeconds, GetParam().expected.expirySeconds);
}

using Kind = ParsedOptions::Kind;
// The number rows sit on the edges: 65536 is one above the largest 16-bit port, "80x" has a digit
// prefix but trailing text, and "-0" and "+5" are refused for their sign, whatever their value. In
// MissingValueBeforeHelp, "--help" is not swallowed as the value of "--port". Giving an option
// twice is an error rather than the last one winning.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTest,
    ::testing::Values(OptionsCase{"Defaults", {}, Kind::Run, {shell::kAnyAddress, 8008, 8002, 30}},
                      OptionsCase{"All",
                                  {"--port", "9008", "--reply-port", "9002", "--expiry", "5", "--bind", "10.0.0.1"},
                                  Kind::Run,
                                  {{{10, 0, 0, 1}}, 9008, 9002, 5}},
                      OptionsCase{"Help", {"--port", "1", "--help"}, Kind::Help, {}},
                      // The four programs' rules: --help or --version answers whatever else is given.
                      OptionsCase{"UnknownBeforeVersion", {"--bogus", "--version"}, Kind::Version, {}},
                      OptionsCase{"UnknownBeforeHelp", {"--bogus", "--help"}, Kind::Help, {}},
                      OptionsCase{"MissingValueBeforeHelp", {"--port", "--help"}, Kind::Help, {}},
                      OptionsCase{"Headless", {"--headless"}, Kind::Error, {}},
                      OptionsCase{"Twice", {"--port", "1", "--port", "2"}, Kind::Error, {}},
                      OptionsCase{"PortMinusZero", {"--port", "-0"}, Kind::Error, {}},
                      OptionsCase{"PortPlus", {"--port", "+5"}, Kind::Error, {}},
                      OptionsCase{"ExpiryMinusZero", {"--expiry", "-0"}, Kind::Error, {}},
                      OptionsCase{"BindMinusZero", {"--bind", "10.9.-0.1"}, Kind::Error, {}},
                      OptionsCase{"BindPlus", {"--bind", "+10.9.0.1"}, Kind::Error, {}},
                      OptionsCase{"VersionFirst", {"--version", "--bogus"}, Kind::Version, {}},
                      OptionsCase{"UnknownOption", {"--verbose"}, Kind::Error, {}},
                      OptionsCase{"MissingValue", {"--port"}, Kind::Error, {}},
                      OptionsCase{"PortTooLarge", {"--port", "65536"}, Kind::Error, {}},
                      OptionsCase{"PortNotANumber", {"--port", "80x"}, Kind::Error, {}},
                      OptionsCase{"ReplyPortZero", {"--reply-port", "0"}, Kind::Error, {}},
                      OptionsCase{"ExpiryZero", {"--expiry", "0"}, Kind::Error, {}},
                      OptionsCase{"BindThreeParts", {"--bind", "10.0.1"}, Kind::Error, {}},
                      OptionsCase{"BindPartTooLarge", {"--bind", "10.0.0.256"}, Kind::Error, {}},
                      OptionsCase{"BindTrailingPoint", {"--bind", "10.0.0.1."}, Kind::Error, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines a reader acts on: the synopsis, one line per option naming the default that a run
// without options really uses, and one line per datagram the service understands.
TEST(UsageTextTest, EachOptionLineNamesTheDefaultARunUses) {
    // The defaults are taken from a parse without arguments, so changing a default without
    // changing the usage text makes this test fail.
    const DirectoryOptions defaults = ParseOptions({}).options;
    std::istringstream text(UsageText("directory-service"));
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "usage: directory-service [--port N] [--reply-port N] [--expiry SECONDS] [--bind ADDR]");
    // The map sorts by option name, so the list checked below is alphabetical whatever order the
    // text prints.
    std::map<std::string, std::string> optionLines;
    std::vector<std::string> datagramLines;
    while (std::getline(text, line)) {
        // Cuts the first word after the two-space indent. In "  --port N" the next space is at
        // index 8, so 8 - 2 = 6 characters from index 2 give "--port".
        if (line.starts_with("  --")) optionLines[line.substr(2, line.find(' ', 2) - 2)] = line;
        // The prefixes come from the protocol constants, so the usage text is held to the words
        // the datagram code uses. These lines stay in the order of the text.
        if (line.starts_with("  " + std::string(game::kRegisterPrefix)) ||
            line.starts_with("  " + std::string(game::kResolvePrefix))) {
            datagramLines.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    std::vector<std::string> options;
    for (const auto& [option, ignored] : optionLines) options.push_back(option);
    EXPECT_THAT(options, ElementsAre("--accept-unsigned", "--bind", "--expiry", "--help", "--key-file", "--port",
                                     "--reply-port", "--send-unsigned", "--version"));
    // The character after the number is part of the match, so a longer number that merely begins
    // with the default does not pass.
    EXPECT_THAT(optionLines["--port"], HasSubstr("(default " + std::to_string(defaults.port) + ";"));
    EXPECT_THAT(optionLines["--reply-port"], HasSubstr("(default " + std::to_string(defaults.replyPort) + ")"));
    EXPECT_THAT(optionLines["--expiry"], HasSubstr("(default " + std::to_string(defaults.expirySeconds) + ")"));
    EXPECT_THAT(optionLines["--bind"], HasSubstr("(default " + shell::FormatDotted(defaults.bind) + ","));
    EXPECT_THAT(datagramLines, ElementsAre("REGISTER:<name>:<port>", "RESOLVE:<name>"));
}

// --- The service on loopback ---

// A non-blocking datagram socket on `address`; the code of the step that failed, or 0.
int OpenDatagram(shell::Socket& socket, const shell::Ipv4Address& address) {
    shell::Ipv4Endpoint bound;
    // Port 0 asks the system for a free port, which keeps parallel runs from colliding; EndpointOf
    // finds out later which one it was.
    const int error = ::test::OpenBound(socket, shell::SocketKind::Datagram, {address, 0}, bound);
    return error != shell::kNoSocketError ? error : socket.SetNonBlocking(true);
}

shell::Ipv4Endpoint EndpointOf(const shell::Socket& socket) {
    shell::Ipv4Endpoint local;
    // EXPECT is used because ASSERT can only return from a function of type void.
    EXPECT_EQ(socket.LocalEndpoint(local), shell::kNoSocketError);
    return local;
}

// Runs a real service on loopback with its log and clock in the fixture's hands. The callbacks
// capture this, so log_ and now_ have to outlive the service; they are declared before service_
// and therefore destroyed after it.
class DirectoryServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The asker must be open before Options() runs, because its port becomes the service's
        // reply port.
        ASSERT_EQ(OpenDatagram(asker_, kAsker), shell::kNoSocketError);
        ASSERT_EQ(OpenDatagram(serverA_, kServerA), shell::kNoSocketError);
        ASSERT_EQ(OpenDatagram(serverB_, kServerB), shell::kNoSocketError);
        service_ = std::make_unique<DirectoryServer>(
            Options(), [this](std::string_view line) { log_.emplace_back(line); }, [this] { return now_; });
        ASSERT_EQ(service_->Open(), shell::kNoSocketError);
        // The service binds to port 0, so its real address is known only after Open().
        address_ = service_->LocalEndpoint();
    }

    DirectoryOptions Options() const {
        DirectoryOptions options;
        options.bind = kAsker;
        options.port = 0;
        // Answers go to the requester's address at this configured port, not to the port the
        // request came from; pointing it at asker_ lets TakeReply receive them.
        options.replyPort = EndpointOf(asker_).port;
        options.expirySeconds = 30;
        return options;
    }

    // Sends from `from` and lets the service handle it: one more log line shows it did.
    void Deliver(shell::Socket& from, std::span<const std::uint8_t> datagram) {
        const std::size_t before = log_.size();
        ASSERT_TRUE(from.SendTo(datagram, address_).Ok());
        // One ServeOnce call may return without having handled the datagram, so it is repeated, up
        // to 20 times, until the log grows.
        for (int i = 0; i < 20 && log_.size() == before; ++i)
            ASSERT_EQ(service_->ServeOnce(100), shell::kNoSocketError);
        // Exactly one line is allowed, so an expiry logged in the same call would fail here. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(log_.size(), before + 1);
    }

    std::optional<game::ResolveReply> TakeReply(std::chrono::milliseconds wait = ::test::kWait) {
        if (!::test::WaitReadable(asker_, wait)) return std::nullopt;
        // Larger than the 8 bytes of an answer, so an answer that is too long shows in
        // datagramSize.
        std::array<std::uint8_t, 64> buffer{};
        const shell::DatagramResult got = asker_.ReceiveFrom(buffer);
        EXPECT_EQ(got.datagramSize, 8);
        // The answer must leave from the address the request was sent to.
        EXPECT_EQ(got.source, address_);
        game::ResolveReply reply{};
        std::copy(buffer.begin(), buffer.begin() + 8, reply.begin());
        return reply;
    }

    std::optional<game::ResolveReply> Resolve(std::string_view name) {
        Deliver(asker_, game::BuildResolveDatagram(name));
        return TakeReply();
    }

    shell::Socket asker_;
    shell::Socket serverA_;
    shell::Socket serverB_;
    // Starts at the clock's epoch and moves only when a test adds to it.
    Clock::time_point now_{};
    std::vector<std::string> log_;
    std::unique_ptr<DirectoryServer> service_;
    shell::Ipv4Endpoint address_;
};

TEST_F(DirectoryServerTest, RegisteredNameIsAnsweredWithSourceAddressAndAnnouncedPort) {
    Deliver(serverA_, game::BuildRegisterDatagram("GameServer", 8000));
    EXPECT_EQ(Resolve("GameServer"), game::BuildResolveReply(kServerA, 8000));
    EXPECT_THAT(log_, ElementsAre(HasSubstr("registered GameServer at 127.0.0.2:8000"),
                                  HasSubstr("resolved GameServer for 127.0.0.1")));
}

TEST_F(DirectoryServerTest, UnknownNameIsAnsweredWithPortZero) {
    Deliver(serverA_, game::BuildRegisterDatagram("GameServer", 8000));
    // An unknown name still gets an answer, so the asker need not wait for a timeout; port 0 marks
    // it as not found.
    EXPECT_EQ(Resolve("OtherServer"), game::BuildResolveReply(shell::kAnyAddress, 0));
    EXPECT_THAT(log_.back(), HasSubstr("unknown, port 0"));
}

TEST_F(DirectoryServerTest, LaterRegistrationReplacesTheEarlier) {
    Deliver(serverA_, game::BuildRegisterDatagram("GameServer", 8000));
    Deliver(serverB_, game::BuildRegisterDatagram("GameServer", 9000));
    EXPECT_EQ(Resolve("GameServer"), game::BuildResolveReply(kServerB, 9000));
    EXPECT_THAT(log_[1], HasSubstr("replaces 127.0.0.2:8000"));
}

TEST_F(DirectoryServerTest, EntryNotRefreshedForThirtySecondsIsDropped) {
    Deliver(serverA_, game::BuildRegisterDatagram("GameServer", 8000));
    now_ += 20s;
    Deliver(serverA_, game::BuildRegisterDatagram("GameServer", 8000));
    // The clock stands at 49 s and the refresh was at 20 s, so the entry is 29 s old and survives
    // this pass.
    now_ += 29s;
    ASSERT_EQ(service_->ServeOnce(0), shell::kNoSocketError);
    EXPECT_EQ(Resolve("GameServer"), game::BuildResolveReply(kServerA, 8000)) << "refreshed 29 s ago";

    // Now at 50 s the entry is 30 s old. The lookup at 49 s did not extend its life; only a
    // registration does.
    now_ += 1s;
    const std::size_t before = log_.size();
    // This call also takes the expiry line out of the way, since the Resolve below would otherwise
    // see two new lines.
    ASSERT_EQ(service_->ServeOnce(0), shell::kNoSocketError);  // expiry runs without any datagram arriving
    ASSERT_EQ(log_.size(), before + 1);
    EXPECT_THAT(log_.back(), HasSubstr("expired GameServer at 127.0.0.2:8000"));
    EXPECT_EQ(Resolve("GameServer"), game::BuildResolveReply(shell::kAnyAddress, 0));
}

std::vector<std::uint8_t> Text(std::string_view text, std::size_t size) {
    // The rest of the buffer is zero, so a text shorter than size ends in a NUL; with equal
    // lengths there is none, which the NoNulWithin50 row relies on.
    std::vector<std::uint8_t> bytes(size, 0);
    std::copy(text.begin(), text.begin() + static_cast<long>(std::min(size, text.size())), bytes.begin());
    return bytes;
}

struct BadDatagramCase {
    const char* name;
    std::vector<std::uint8_t> datagram;
    // A piece of the reason that the log line must contain.
    const char* why;
};

class BadDatagramTest : public DirectoryServerTest, public ::testing::WithParamInterface<BadDatagramCase> {};

TEST_P(BadDatagramTest, IsIgnoredWithOneLogLine) {
    // A good entry goes in first, so the last check can show that the bad datagram neither changed
    // it nor stopped the service.
    Deliver(serverA_, game::BuildRegisterDatagram("GameServer", 8000));
    Deliver(asker_, GetParam().datagram);
    EXPECT_THAT(log_.back(), HasSubstr("ignored"));
    EXPECT_THAT(log_.back(), HasSubstr(GetParam().why));
    // Silence is the expected result and costs the full wait, hence the short 100 ms.
    EXPECT_EQ(TakeReply(100ms), std::nullopt);
    EXPECT_EQ(Resolve("GameServer"), game::BuildResolveReply(kServerA, 8000)) << "the table is unchanged";
}

// Each row breaks one rule and names the reason logged for it. Port 70000 exceeds 65535, and port
// 0 is refused too, since an answer with port 0 means unknown. The Empty row sends a datagram of
// no bytes, which UDP delivers like any other.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, BadDatagramTest,
    ::testing::Values(BadDatagramCase{"Empty", {}, "no NUL"},
                      BadDatagramCase{"WrongPrefix", Text("LOOKUP:GameServer", 50), "unknown prefix"},
                      BadDatagramCase{"NoNulWithin50", Text(std::string(60, 'R'), 60), "no NUL"},
                      BadDatagramCase{"PortNotDigits", Text("REGISTER:GameServer:80a0", 50), "bad port"},
                      BadDatagramCase{"PortOutOfRange", Text("REGISTER:GameServer:70000", 50), "out of range"},
                      BadDatagramCase{"PortZero", Text("REGISTER:GameServer:0", 50), "out of range"},
                      BadDatagramCase{"RegisterWithoutPort", Text("REGISTER:GameServer", 50), "':'"},
                      BadDatagramCase{"RegisterEmptyName", Text("REGISTER::8000", 50), "empty service name"},
                      BadDatagramCase{"ResolveEmptyName", Text("RESOLVE:", 50), "empty service name"}),
    [](const auto& info) { return std::string(info.param.name); });

// Linux refuses a datagram to port 0 with EINVAL: the log line gives the code and its words.
TEST(DirectoryServerErrorTest, FailedReplyIsLoggedWithTheErrorsNumberAndText) {
    shell::Socket asker;
    ASSERT_EQ(OpenDatagram(asker, kAsker), shell::kNoSocketError);
    std::vector<std::string> log;
    DirectoryOptions options;
    options.bind = kAsker;
    options.port = 0;
    // The fixture always sets a usable reply port, so this test builds its own service to make the
    // send fail.
    options.replyPort = 0;
    DirectoryServer service(options, [&](std::string_view line) { log.emplace_back(line); });
    ASSERT_EQ(service.Open(), shell::kNoSocketError);
    ASSERT_TRUE(asker.SendTo(game::BuildResolveDatagram("GameServer"), service.LocalEndpoint()).Ok());
    // Waits for two lines, as the failed answer is logged besides the request. ServeOnce must
    // still report success: one failed answer does not stop the service.
    for (int i = 0; i < 20 && log.size() < 2; ++i) ASSERT_EQ(service.ServeOnce(100), shell::kNoSocketError);
    // The number and name are the Winsock ones, although the failure is Linux's EINVAL. Contains
    // leaves the order of the lines open.
    EXPECT_THAT(log, Contains("reply to 127.0.0.1:0 failed: error 10022 WSAEINVAL (Invalid argument)"));
}

TEST_F(DirectoryServerTest, OversizedDatagramIsLoggedWithItsWholeSize) {
    Deliver(asker_, Text(std::string(1000, 'x'), 1000));
    EXPECT_THAT(log_.back(), HasSubstr("ignored 1000 bytes from 127.0.0.1"));
}

}  // namespace
}  // namespace directory
