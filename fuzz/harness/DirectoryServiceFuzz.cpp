// The Directory Service stand-in's handling of a stream of datagrams of any size and content from
// any source, at moving times, with expiry in between.
// Oracle: the harness's own table (its reading of REGISTER and RESOLVE, the source address, the
// later registration winning, expiry after the set time): each answer is the model's, byte for byte.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/OptionModel.h"
#include "game/protocol/DirectoryDatagram.h"
#include "tools/directory/DirectoryService.h"
#include "tools/directory/ServiceRegistry.h"

namespace {

constexpr std::uint16_t kReplyPort = 8002;
constexpr int kMaxSteps = 512;
constexpr std::size_t kDatagramSize = 50;
constexpr std::size_t kReplySize = 8;
constexpr std::size_t kMaxNames = 1024;

void CheckLogLine(std::string_view line) {
    FUZZ_CHECK(line.find('\n') == std::string_view::npos && line.find('\r') == std::string_view::npos);
}

struct ModelEntry {
    std::array<std::uint8_t, 4> address;
    std::uint16_t port;
    directory::Clock::time_point registered;
};

// The stand-in as its usage text describes it, read here without its parser or table.
class Model {
public:
    explicit Model(directory::Clock::duration expiry) : expiry_(expiry) {}

    void Expire(directory::Clock::time_point now) {
        std::erase_if(entries_, [&](const auto& entry) { return now - entry.second.registered >= expiry_; });
    }

    // The answer the datagram calls for: 8 bytes for a RESOLVE, nothing otherwise.
    std::optional<std::array<std::uint8_t, kReplySize>> Handle(std::span<const std::uint8_t> held,
                                                               const std::array<std::uint8_t, 4>& from,
                                                               directory::Clock::time_point now) {
        Expire(now);
        // The text ends at a NUL within the first 50 bytes.
        const std::size_t limit = std::min(held.size(), kDatagramSize);
        std::size_t end = 0;
        while (end < limit && held[end] != 0) ++end;
        if (end == limit) return std::nullopt;
        const std::string text(held.begin(), held.begin() + static_cast<long>(end));
        if (text.rfind("RESOLVE:", 0) == 0) {
            const std::string name = text.substr(8);
            if (name.empty()) return std::nullopt;
            std::array<std::uint8_t, kReplySize> reply{};
            if (const auto found = entries_.find(name); found != entries_.end()) {
                std::copy(found->second.address.begin(), found->second.address.end(), reply.begin());
                reply[4] = static_cast<std::uint8_t>(found->second.port & 0xFF);
                reply[5] = static_cast<std::uint8_t>(found->second.port >> 8);
            }
            return reply;
        }
        if (text.rfind("REGISTER:", 0) == 0) {
            const std::string rest = text.substr(9);
            const std::size_t colon = rest.rfind(':');
            if (colon == std::string::npos || colon == 0) return std::nullopt;
            const std::string digits = rest.substr(colon + 1);
            if (digits.size() > 5) return std::nullopt;
            const std::optional<long> port = fuzz::ModelNumber(digits, 1, 65535);
            if (!port) return std::nullopt;
            const std::string name = rest.substr(0, colon);
            // A full table takes no new name, but a known one registers again.
            if (!entries_.contains(name) && entries_.size() >= kMaxNames) return std::nullopt;
            entries_[name] = {from, static_cast<std::uint16_t>(*port), now};
        }
        return std::nullopt;
    }

    std::size_t Size() const { return entries_.size(); }

private:
    directory::Clock::duration expiry_;
    std::map<std::string, ModelEntry> entries_;
};

// Names drawn from a small set, so that registrations meet: some differ only in case or by a colon.
constexpr std::array<std::string_view, 8> kNames = {"GameServer", "gameserver", "A",           "AA",
                                                    "a:b",        "x",          "GameServerX", "B"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const auto expiry = std::chrono::seconds(1 + input.Below(60));
    directory::ServiceRegistry registry(expiry);
    directory::DirectoryService service(registry, kReplyPort, CheckLogLine);
    Model model(expiry);
    directory::Clock::time_point now{};
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        now += std::chrono::milliseconds(input.Byte() * 50);
        const shell::Ipv4Endpoint source{{{10, 0, static_cast<std::uint8_t>(input.Below(3)), input.Byte()}},
                                         static_cast<std::uint16_t>(input.Byte())};
        const std::uint8_t shape = input.Byte();
        game::DirectoryDatagram datagram{};
        long datagramSize = 0;
        if (shape < 0x60) {
            // A request as the programs write it, for a name of the small set, or a port of any text.
            const std::string name(kNames[input.Below(kNames.size())]);
            std::string text =
                (shape & 1) ? "RESOLVE:" + name : "REGISTER:" + name + ":" + std::to_string(input.Byte() * 257 % 65537);
            if (shape & 2) text += static_cast<char>('0' + input.Below(10));
            const std::size_t length = std::min(text.size(), datagram.size());
            std::copy_n(text.begin(), length, datagram.begin());
            datagramSize = static_cast<long>(datagram.size());
        } else {
            const auto raw = input.Take(input.Below(game::kDirectoryDatagramSize + 1));
            std::copy(raw.begin(), raw.end(), datagram.begin());
            // The claimed size may exceed what was read, as for a datagram longer than 50 bytes.
            datagramSize = static_cast<long>(raw.size()) + (shape > 0xF0 ? input.Byte() : 0);
        }
        const std::size_t held = std::min<std::size_t>(static_cast<std::size_t>(datagramSize), datagram.size());
        const auto answer = service.Handle(std::span(datagram).first(held), datagramSize, source, now);
        const auto expected = model.Handle(std::span(datagram).first(held), source.address.bytes, now);
        FUZZ_CHECK(answer.has_value() == expected.has_value());
        if (answer) {
            FUZZ_CHECK(answer->to.address == source.address && answer->to.port == kReplyPort);
            FUZZ_CHECK(std::equal(answer->reply.begin(), answer->reply.end(), expected->begin(), expected->end()));
        }
        if (input.Byte() & 1) {
            service.Expire(now);
            model.Expire(now);
        }
        FUZZ_CHECK(registry.Size() == model.Size());
    }
    return 0;
}
