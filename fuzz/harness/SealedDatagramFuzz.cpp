// The keyed datagram's verify-and-parse path (Open) and the rule against replays (ReplayGuard)
// over a stream of events the input chooses: three senders (two with keys the receiver holds,
// one signing with the second key of the receiver's ring as in a rotation, and one with a key it
// does not hold) send fresh datagrams, restart with a new session, answer the receiver's
// challenges (the last one or an older one), and anything sent is sent again later, from its own
// address or another, with a byte changed, cut short or made longer; the clock moves on.
// Oracle: a model of its own. A datagram is Accepted exactly when its bytes are ones a key holder
// sealed for that source address (the model keeps every one made); otherwise the cause follows
// from the size and the trailer's fields alone. Of the accepted ones, data is used exactly when
// its session is the one the last valid proof confirmed and its counter is above that proof's,
// within 64 of the highest used and not used before (a set, where the guard keeps a bitmap);
// a proof is taken exactly once and only for the last challenge sent to that sender; a challenge
// goes out for unconfirmed data at most once a second per sender and is never larger than the
// smallest keyed datagram. The refusal log's total is the model's count of refusals.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "fuzz/harness/FuzzInput.h"
#include "shell/auth/RefusalLog.h"
#include "shell/auth/ReplayGuard.h"
#include "shell/auth/SealedDatagram.h"

namespace {

using shell::Ipv4Endpoint;
using shell::auth::OpenCause;
using shell::auth::SealKind;

constexpr std::size_t kPayloadBytes = 4;
constexpr std::size_t kSenders = 3;
constexpr std::int64_t kChallengePeriodMs = 1000;
constexpr std::uint64_t kWindow = 64;
constexpr Ipv4Endpoint kReceiver{{{10, 0, 0, 1}}, 8005};

std::array<std::uint8_t, shell::auth::kKeyBytes> KeyBytes(std::uint8_t seed) {
    std::array<std::uint8_t, shell::auth::kKeyBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return bytes;
}

shell::auth::KeyRing Ring(std::initializer_list<std::uint8_t> seeds) {
    shell::auth::KeyRing ring;
    for (std::uint8_t seed : seeds) (void)ring.Add(*shell::auth::Key::FromBytes(KeyBytes(seed)));
    return ring;
}

Ipv4Endpoint SenderEndpoint(std::size_t i) {
    return {{{10, 0, 0, static_cast<std::uint8_t>(10 + i)}}, static_cast<std::uint16_t>(8005 + i)};
}

std::uint64_t Number(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

// The cause of a datagram that is no genuine one for its source, from its size and trailer.
OpenCause ModelRefusal(const std::vector<std::uint8_t>& bytes, const std::set<shell::auth::KeyId>& held) {
    if (bytes.size() == kPayloadBytes) return OpenCause::NoCode;
    if (bytes.size() < shell::auth::kTrailerBytes) return OpenCause::Malformed;
    const std::size_t at = bytes.size() - shell::auth::kTrailerBytes;
    if (bytes[at] != 'N' || bytes[at + 1] != 'K' || bytes[at + 2] != 1 || bytes[at + 3] > 2)
        return OpenCause::Malformed;
    const std::size_t wanted = bytes[at + 3] == 0 ? kPayloadBytes : bytes[at + 3] == 1 ? 0 : 16;
    if (at != wanted) return OpenCause::Malformed;
    if (held.count(static_cast<shell::auth::KeyId>(Number(bytes, at + 4, 2))) == 0) return OpenCause::UnknownKey;
    return OpenCause::BadCode;
}

struct Sent {
    std::vector<std::uint8_t> bytes;
    std::size_t from;  // the sender
};

struct ModelSender {
    bool confirmed = false;
    std::uint64_t session = 0;
    std::uint64_t proofCounter = 0;
    std::uint64_t highest = 0;
    std::set<std::uint64_t> used;
    std::optional<shell::auth::ChallengeIdentity> outstanding;
    std::optional<std::int64_t> lastChallengeMs;
    std::uint64_t challengedSession = 0;
    std::optional<std::uint64_t> stale;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const shell::auth::KeyRing receiverRing = Ring({1, 3});
    const std::set<shell::auth::KeyId> held{receiverRing.At(0)->Id(), receiverRing.At(1)->Id()};
    // Sender 0 signs with the receiver's first key, sender 1 with its second (and holds both, to
    // read the challenges), sender 2 with a key the receiver does not hold.
    const std::array<shell::auth::KeyRing, kSenders> senderRings{Ring({1}), Ring({3, 1}), Ring({2})};
    std::array<shell::auth::Sealer, kSenders> sealers{};
    std::array<std::vector<shell::auth::OpenResult>, kSenders> challengesHeard;
    std::array<std::vector<std::vector<std::uint8_t>>, kSenders> challengeBytes;
    shell::auth::Sealer receiver;
    shell::auth::ReplayGuard guard;
    shell::auth::RefusalLog log;
    std::array<ModelSender, kSenders> model{};
    // Every datagram a key holder of the receiver sealed, with the source it was sealed for.
    std::set<std::pair<std::vector<std::uint8_t>, std::size_t>> genuine;
    std::vector<Sent> history;
    std::uint64_t refusals = 0;
    std::int64_t now = 0;

    const auto deliver = [&](const std::vector<std::uint8_t>& bytes, std::size_t from) {
        const Ipv4Endpoint source = SenderEndpoint(from);
        const shell::auth::OpenResult opened = shell::auth::Open(receiverRing, bytes, source, kPayloadBytes);
        const bool isGenuine = genuine.count({bytes, from}) != 0;
        const OpenCause expectedOpen = isGenuine ? OpenCause::Accepted : ModelRefusal(bytes, held);
        FUZZ_CHECK(opened.cause == expectedOpen);
        if (!opened.Accepted()) {
            (void)log.Note(source.address, opened.cause, now);
            ++refusals;
            return;
        }
        FUZZ_CHECK(opened.payload.size() == bytes.size() - shell::auth::kTrailerBytes);
        if (opened.kind == SealKind::Challenge) return;
        ModelSender& m = model[from];
        const shell::auth::GuardVerdict verdict =
            guard.Admit(source, opened, now, {receiver, *receiverRing.Signer(), kReceiver});
        OpenCause expected = OpenCause::Unconfirmed;
        bool expectChallenge = false;
        bool expectStale = false;
        if (opened.kind == SealKind::Proof) {
            const shell::auth::ChallengeIdentity answered = shell::auth::ProvedChallenge(opened);
            if (m.outstanding && *m.outstanding == answered) {
                expected = OpenCause::Accepted;
                m.outstanding.reset();
                if (m.challengedSession != opened.session) {
                    m.stale = m.challengedSession;
                    expectStale = true;
                }
                m.confirmed = true;
                m.session = opened.session;
                m.proofCounter = opened.counter;
                m.highest = opened.counter;
                m.used.clear();
            } else {
                expected = OpenCause::Replay;
            }
        } else if (m.confirmed && opened.session == m.session) {
            const std::uint64_t c = opened.counter;
            const bool fresh = c > m.highest || (m.highest - c < kWindow && c > m.proofCounter && m.used.count(c) == 0);
            expected = fresh ? OpenCause::Accepted : OpenCause::Replay;
            if (fresh) {
                m.used.insert(c);
                m.highest = std::max(m.highest, c);
            }
        } else if (m.stale && opened.session == *m.stale) {
            expected = OpenCause::Replay;
        } else {
            expectChallenge = !m.lastChallengeMs || now - *m.lastChallengeMs >= kChallengePeriodMs;
            if (expectChallenge) {
                m.lastChallengeMs = now;
                m.challengedSession = opened.session;
            }
        }
        FUZZ_CHECK(verdict.cause == expected);
        FUZZ_CHECK((verdict.challenge.size != 0) == expectChallenge);
        FUZZ_CHECK(verdict.staleSessionFound == expectStale);
        if (expected == OpenCause::Replay) {
            (void)log.Note(source.address, OpenCause::Replay, now);
            ++refusals;
        }
        if (expectStale) {
            (void)log.Note(source.address, OpenCause::Replay, now);
            ++refusals;
        }
        if (expectChallenge) {
            FUZZ_CHECK(verdict.challenge.size <= kPayloadBytes + shell::auth::kTrailerBytes);
            std::vector<std::uint8_t> challenge(verdict.challenge.View().begin(), verdict.challenge.View().end());
            const shell::auth::OpenResult heard =
                shell::auth::Open(senderRings[from], challenge, kReceiver, kPayloadBytes);
            m.outstanding = shell::auth::ChallengeIdentity{heard.session, heard.counter};
            if (senderRings[from].Find(receiverRing.Signer()->Id()) != nullptr) {
                FUZZ_CHECK(heard.Accepted() && heard.kind == SealKind::Challenge);
                challengeBytes[from].push_back(std::move(challenge));
                challengesHeard[from].push_back(heard);
                // The view points into the bytes just kept.
                challengesHeard[from].back().payload = {};
            }
        }
    };
    const auto send = [&](std::vector<std::uint8_t> bytes, std::size_t from, std::size_t sealedFor) {
        if (from != 2) genuine.insert({bytes, sealedFor});
        history.push_back({bytes, from});
        deliver(bytes, from);
    };

    for (int step = 0; step < 64 && !input.Empty(); ++step) {
        const std::size_t who = input.Below(kSenders);
        const shell::auth::Key& signer = *senderRings[who].Signer();
        switch (input.Below(8)) {
            case 0: {  // a fresh data datagram
                std::array<std::uint8_t, kPayloadBytes> payload{};
                const auto taken = input.Take(kPayloadBytes);
                std::copy(taken.begin(), taken.end(), payload.begin());
                const shell::auth::SealedDatagram sealed = sealers[who].Seal(signer, payload, SenderEndpoint(who));
                send({sealed.View().begin(), sealed.View().end()}, who, who);
                break;
            }
            case 1:  // the sender restarts: a new session from counter 0
                sealers[who] = shell::auth::Sealer();
                break;
            case 2: {  // something sent before, again, from its own address or another
                if (history.empty()) break;
                const Sent again = history[input.Below(static_cast<std::uint32_t>(history.size()))];
                const std::size_t from = input.Below(2) == 0 ? again.from : who;
                deliver(again.bytes, from);
                break;
            }
            case 3: {  // something sent before with a byte changed, cut or lengthened
                if (history.empty()) break;
                std::vector<std::uint8_t> bytes =
                    history[input.Below(static_cast<std::uint32_t>(history.size()))].bytes;
                const std::uint8_t how = input.Byte();
                if (how % 3 == 0 && !bytes.empty()) {
                    bytes[input.Below(static_cast<std::uint32_t>(bytes.size()))] ^= static_cast<std::uint8_t>(how | 1);
                } else if (how % 3 == 1) {
                    bytes.resize(bytes.size() - std::min<std::size_t>(bytes.size(), 1 + input.Below(20)));
                } else {
                    bytes.resize(bytes.size() + 1 + input.Below(20), input.Byte());
                }
                deliver(bytes, who);
                break;
            }
            case 4:  // time passes
                now += static_cast<std::int64_t>(input.Below(256)) * 16;
                break;
            case 5: {  // the sender answers a challenge it heard: the last one, or an older one
                if (challengesHeard[who].empty()) break;
                const std::size_t back = std::min<std::size_t>(input.Below(3), challengesHeard[who].size() - 1);
                const shell::auth::OpenResult& challenge = challengesHeard[who][challengesHeard[who].size() - 1 - back];
                const shell::auth::SealedDatagram proof = sealers[who].Prove(signer, challenge, SenderEndpoint(who));
                send({proof.View().begin(), proof.View().end()}, who, who);
                break;
            }
            case 6: {  // bytes of any kind
                const auto taken = input.Take(input.Below(64));
                deliver({taken.begin(), taken.end()}, who);
                break;
            }
            case 7: {  // a datagram sealed for another sender's address, sent from this one
                const std::size_t other = (who + 1) % kSenders;
                std::array<std::uint8_t, kPayloadBytes> payload{1, 2, 3, 4};
                const shell::auth::SealedDatagram sealed = sealers[who].Seal(signer, payload, SenderEndpoint(other));
                send({sealed.View().begin(), sealed.View().end()}, who, other);
                break;
            }
        }
    }
    FUZZ_CHECK(log.Total() == refusals);
    return 0;
}
