/*
 * Applies one datagram at a time to the registry and produces the answer, if there is one, for the
 * caller to send. Handle first expires old entries, then parses the bytes and acts on the kind of
 * request. Time comes in as an argument, and log lines pass through the wrapped sink, which
 * escapes control bytes.
 */
#include "tools/directory/DirectoryService.h"

#include <string>
#include <string_view>
#include <utility>

namespace directory {
namespace {

// Names come from the network: a control byte in one must not start a line of its own in the
// log, where it could pass for another entry. Such bytes are written as \xNN.
std::string OneLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed, so a byte such as 0xe9 could turn negative and give a wrong
        // index into kHex. A newline, 0x0a, has the halves 0 and 10 and comes out as \x0a.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xf];
        } else {
            line += c;
        }
    }
    return line;
}

long Seconds(Clock::duration duration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

// The registry is held by reference and must outlive this object. Wrapping the sink once here
// means that no log call has to remember the escaping.
DirectoryService::DirectoryService(ServiceRegistry& registry, std::uint16_t replyPort, LogSink log)
    : registry_(registry),
      replyPort_(replyPort),
      log_([sink = std::move(log)](std::string_view line) { sink(OneLine(line)); }) {}

// The entries have already left the table when they are reported. The seconds printed are the
// configured limit, not the entry's actual age.
void DirectoryService::Expire(Clock::time_point now) {
    for (const ServiceEntry& dropped : registry_.Expire(now)) {
        log_("expired " + dropped.name + " at " + shell::FormatEndpoint(dropped.endpoint) +
             ": not registered again for " + std::to_string(Seconds(registry_.Expiry())) + " s");
    }
}

std::optional<Outgoing> DirectoryService::Handle(std::span<const std::uint8_t> datagram, long datagramSize,
                                                 const shell::Ipv4Endpoint& source, Clock::time_point now) {
    // A stale entry must never be handed out, so expiry runs before every request.
    Expire(now);
    const game::DirectoryRequest request = game::ParseDirectoryRequest(datagram);
    switch (request.kind) {
        case game::RequestKind::Invalid:
            log_("ignored " + std::to_string(datagramSize) + " bytes from " + shell::FormatEndpoint(source) + ": " +
                 request.whyInvalid);
            return std::nullopt;

        case game::RequestKind::Register: {
            // The address is the sender's own, but the port is the one announced in the text, not
            // the one it sent from.
            const shell::Ipv4Endpoint endpoint{source.address, request.port};
            shell::Ipv4Endpoint previous;
            const RegisterOutcome outcome = registry_.Register(request.name, endpoint, now, &previous);
            std::string line = "registered " + request.name + " at " + shell::FormatEndpoint(endpoint);
            switch (outcome) {
                case RegisterOutcome::Added: line += " (new)"; break;
                case RegisterOutcome::Refreshed: line += " (again)"; break;
                case RegisterOutcome::Replaced: line += " (replaces " + shell::FormatEndpoint(previous) + ")"; break;
                case RegisterOutcome::Refused:
                    // Assigns instead of appending, because nothing was recorded and the
                    // "registered" text would be untrue.
                    line = "refused " + request.name + " from " + shell::FormatEndpoint(source) + ": table full (" +
                           std::to_string(kMaxServices) + " names)";
                    break;
            }
            log_(line);
            return std::nullopt;
        }

        case game::RequestKind::Resolve: {
            const std::optional<shell::Ipv4Endpoint> found = registry_.Find(request.name);
            const Outgoing outgoing{{source.address, replyPort_},
                                    found ? game::BuildResolveReply(found->address, found->port)
                                          : game::BuildResolveReply(shell::kAnyAddress, 0)};
            log_("resolved " + request.name + " for " + shell::FormatEndpoint(source) + ": " +
                 (found ? shell::FormatEndpoint(*found) : std::string("unknown, port 0")) + ", reply to " +
                 shell::FormatEndpoint(outgoing.to));
            return outgoing;
        }
    }
    // Reached only if the kind is none of the three values handled above.
    return std::nullopt;
}

}  // namespace directory
