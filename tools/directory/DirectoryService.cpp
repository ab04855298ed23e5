/*
 * Decides what one datagram does to the table and returns the answer to send, if there is one;
 * sending is left to the caller. Handle and HandleKeyed both drop expired entries first and end in
 * Serve, which carries out the request. The keyed path puts checks in front of it: the datagram
 * must be whole, must open with the key ring and, unless it is a RESOLVE, must pass the replay
 * guard. The caller supplies the time, and one request uses the same value throughout.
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
        // A plain char may be signed, so a byte from 0x80 up could be negative, pass for a control
        // byte and give a wrong index into kHex. As an example of the escape, a newline (0x0a) has
        // the halves 0 and 10 and becomes \x0a.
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

// The epoch of a steady clock is arbitrary, so these numbers mean something only when compared
// with each other.
std::int64_t MonotonicMs(Clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

long Seconds(Clock::duration duration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

// The registry and the key policy are held by reference and pointer and must outlive the service.
// Wrapping the sink in log_ escapes each line at one point, so callers can insert names as they
// came. The fallback for refusals copies log_, not the moved-from parameter, which works because
// log_ is declared before refusalLines_.
DirectoryService::DirectoryService(ServiceRegistry& registry, std::uint16_t replyPort, LogSink log,
                                   const shell::auth::KeyPolicy* keys, LogSink refusals)
    : registry_(registry),
      replyPort_(replyPort),
      log_([sink = std::move(log)](std::string_view line) { sink(OneLine(line)); }),
      refusalLines_(refusals ? std::move(refusals) : log_),
      keys_(keys) {}

void DirectoryService::Expire(Clock::time_point now) {
    // The registry has already removed these entries and hands them over for the report, so a
    // second call with the same time finds nothing more to drop.
    for (const ServiceEntry& dropped : registry_.Expire(now)) {
        log_("expired " + dropped.name + " at " + shell::FormatEndpoint(dropped.endpoint) +
             ": not registered again for " + std::to_string(Seconds(registry_.Expiry())) + " s");
    }
}

std::optional<Outgoing> DirectoryService::Handle(std::span<const std::uint8_t> datagram, long datagramSize,
                                                 const shell::Ipv4Endpoint& source, Clock::time_point now) {
    // A stale entry must never be handed out, so expiry runs before every request.
    Expire(now);
    // Parsing sees only the bytes that were kept; datagramSize serves the log line alone.
    return Serve(game::ParseDirectoryRequest(datagram), datagramSize, source, now);
}

// Expects Expire to have run for the same `now`. Only a RESOLVE yields an answer, and its sealed
// part is left empty, so Bytes() sends the plain reply unless HandleKeyed fills it in.
std::optional<Outgoing> DirectoryService::Serve(const game::DirectoryRequest& request, long datagramSize,
                                                const shell::Ipv4Endpoint& source, Clock::time_point now) {
    switch (request.kind) {
        case game::RequestKind::Invalid:
            log_("ignored " + std::to_string(datagramSize) + " bytes from " + shell::FormatEndpoint(source) + ": " +
                 request.whyInvalid);
            return std::nullopt;

        case game::RequestKind::Register: {
            // Only the address comes from the datagram's source. A REGISTER sent from port 40000
            // that announces 9000 is recorded with port 9000.
            const shell::Ipv4Endpoint endpoint{source.address, request.port};
            shell::Ipv4Endpoint previous;
            const RegisterOutcome outcome = registry_.Register(request.name, endpoint, now, &previous);
            std::string line = "registered " + request.name + " at " + shell::FormatEndpoint(endpoint);
            switch (outcome) {
                case RegisterOutcome::Added: line += " (new)"; break;
                case RegisterOutcome::Refreshed: line += " (again)"; break;
                case RegisterOutcome::Replaced: line += " (replaces " + shell::FormatEndpoint(previous) + ")"; break;
                case RegisterOutcome::Refused:
                    // Starts the line afresh instead of adding to it, since nothing was
                    // registered. Only new names end here: with 1024 names in the table, a known
                    // one can still be refreshed or moved.
                    line = "refused " + request.name + " from " + shell::FormatEndpoint(source) + ": table full (" +
                           std::to_string(kMaxServices) + " names)";
                    break;
            }
            log_(line);
            return std::nullopt;
        }

        case game::RequestKind::Resolve: {
            const std::optional<shell::Ipv4Endpoint> found = registry_.Find(request.name);
            // The port the asker sent from plays no part in the destination. An unknown name is
            // answered too, so the asker learns of it from port 0 instead of waiting in vain.
            const Outgoing outgoing{{source.address, replyPort_},
                                    found ? game::BuildResolveReply(found->address, found->port)
                                          : game::BuildResolveReply(shell::kAnyAddress, 0),
                                    {}};
            log_("resolved " + request.name + " for " + shell::FormatEndpoint(source) + ": " +
                 (found ? shell::FormatEndpoint(*found) : std::string("unknown, port 0")) + ", reply to " +
                 shell::FormatEndpoint(outgoing.to));
            return outgoing;
        }
    }
    return std::nullopt;
}

// Note is told of each refusal but may return no line, and then nothing is written.
void DirectoryService::Refuse(const shell::Ipv4Endpoint& source, shell::auth::OpenCause cause, Clock::time_point now) {
    if (const std::optional<std::string> line = refusals_.Note(source.address, cause, MonotonicMs(now))) {
        refusalLines_(*line);
    }
}

std::optional<Outgoing> DirectoryService::HandleKeyed(std::span<const std::uint8_t> datagram, long datagramSize,
                                                      const shell::Ipv4Endpoint& source, const shell::Ipv4Endpoint& own,
                                                      Clock::time_point now) {
    using shell::auth::OpenCause;
    // The fallback to Handle here and the one for unsigned datagrams below return plain answers
    // without a seal.
    if (!Keyed()) return Handle(datagram, datagramSize, source, now);
    Expire(now);
    // Cut by the receive buffer: not the datagram that was sent.
    if (datagramSize != static_cast<long>(datagram.size())) {
        Refuse(source, OpenCause::Malformed, now);
        return std::nullopt;
    }
    const shell::auth::OpenResult opened =
        shell::auth::Open(keys_->ring, datagram, source, game::kDirectoryDatagramSize);
    // Must come before the Accepted test, which would refuse these datagrams. Only a datagram
    // without a code gets this exception; one whose code fails is still refused.
    if (opened.cause == OpenCause::NoCode && keys_->TakesUnsigned()) return Handle(datagram, datagramSize, source, now);
    if (!opened.Accepted()) {
        Refuse(source, opened.cause, now);
        return std::nullopt;
    }
    const shell::auth::Key& signer = *keys_->ring.Signer();
    if (opened.kind == shell::auth::SealKind::Challenge) return std::nullopt;  // nobody challenges the service
    const game::DirectoryRequest request = opened.kind == shell::auth::SealKind::Data
                                               ? game::ParseDirectoryRequest(opened.payload)
                                               : game::DirectoryRequest{};

    // A RESOLVE needs no session: its answer is bound to the request's own tag, which only the
    // asker can tell from any other, so a replayed RESOLVE gets an answer the asker refuses.
    if (request.kind == game::RequestKind::Resolve) {
        // The last kTagBytes of the request are its tag, and sealing over them ties the answer to
        // this one request. Once sealed is filled, Bytes() sends it in place of the plain reply.
        std::optional<Outgoing> answer = Serve(request, datagramSize, source, now);
        if (answer) {
            answer->sealed = sealer_.Seal(signer, answer->reply, own, datagram.last(shell::auth::kTagBytes));
        }
        return answer;
    }
    const shell::auth::GuardVerdict verdict =
        guard_.Admit(source, opened, MonotonicMs(now), shell::auth::GuardReply{sealer_, signer, own});
    // One datagram is noted once even if both conditions hold. A stale session alone does not end
    // the handling, as the guard may still want to send a challenge.
    if (verdict.cause == OpenCause::Replay || verdict.staleSessionFound) Refuse(source, OpenCause::Replay, now);
    // A challenge goes back to the exact source endpoint, not to the reply port. The request it
    // came with is not served.
    if (verdict.challenge.size > 0) {
        Outgoing challenge{source, {}, verdict.challenge};
        return challenge;
    }
    if (verdict.cause != OpenCause::Accepted || opened.kind != shell::auth::SealKind::Data) return std::nullopt;
    // Calls Serve, not Handle, because expiry and parsing are done. RESOLVE has returned above, so
    // this records a REGISTER or logs an invalid request and returns no answer.
    return Serve(request, datagramSize, source, now);
}

}  // namespace directory
