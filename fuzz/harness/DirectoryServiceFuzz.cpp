// The Directory Service stand-in's handling of a stream of datagrams of any size and content from
// any source, at moving times, with expiry in between. Checked after each datagram: the table
// stays within its bound; an answer goes only to a RESOLVE, to the asker's address at the reply
// port, and names what the table holds for that name (port 0 when it holds nothing); every log
// line is one printable line.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/harness/FuzzInput.h"
#include "game/protocol/DirectoryDatagram.h"
#include "tools/directory/DirectoryService.h"
#include "tools/directory/ServiceRegistry.h"

namespace {

constexpr std::uint16_t kReplyPort = 8002;
constexpr int kMaxSteps = 512;

void CheckLogLine(std::string_view line) {
    FUZZ_CHECK(line.find('\n') == std::string_view::npos && line.find('\r') == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    directory::ServiceRegistry registry(std::chrono::seconds(1 + input.Below(60)));
    directory::DirectoryService service(registry, kReplyPort, CheckLogLine);
    directory::Clock::time_point now{};
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        now += std::chrono::milliseconds(input.Byte() * 50);
        const shell::Ipv4Endpoint source{{{10, 0, input.Byte(), input.Byte()}},
                                         static_cast<std::uint16_t>(input.Byte())};
        const std::uint8_t shape = input.Byte();
        game::DirectoryDatagram datagram{};
        long datagramSize = 0;
        if (shape < 0x40) {
            // A well-formed request with a short name from the input, or a port of any text.
            const std::string name(1 + input.Below(3), static_cast<char>('A' + input.Below(4)));
            datagram = (shape & 1) ? game::BuildResolveDatagram(name)
                                   : game::BuildRegisterDatagram(name, static_cast<std::uint16_t>(input.Byte() * 97));
            datagramSize = static_cast<long>(datagram.size());
        } else {
            const auto raw = input.Take(input.Below(game::kDirectoryDatagramSize + 1));
            std::copy(raw.begin(), raw.end(), datagram.begin());
            // The claimed size may exceed what was read, as for a datagram longer than 50 bytes.
            datagramSize = static_cast<long>(raw.size()) + (shape > 0xF0 ? input.Byte() : 0);
        }
        const std::size_t held = std::min<std::size_t>(static_cast<std::size_t>(datagramSize), datagram.size());
        const auto answer = service.Handle(std::span(datagram).first(held), datagramSize, source, now);
        FUZZ_CHECK(registry.Size() <= directory::kMaxServices);
        const game::DirectoryRequest request = game::ParseDirectoryRequest(std::span(datagram).first(held));
        if (answer) {
            FUZZ_CHECK(request.kind == game::RequestKind::Resolve);
            FUZZ_CHECK(answer->to.address == source.address && answer->to.port == kReplyPort);
            const game::ReplyReading reading = game::ReadResolveReply(answer->reply, 8);
            const auto found = registry.Find(request.name);
            if (found) {
                FUZZ_CHECK(reading.address == found->address && reading.port == found->port);
            } else {
                FUZZ_CHECK(reading.port == 0);
            }
        }
        if (input.Byte() & 1) service.Expire(now);
    }
    return 0;
}
