// The election's verify-and-parse path under the shared key: a receiver's KeyedElectionWire
// takes what the input makes of an honest peer's datagrams (sent once, sent again, cut, made
// longer, a byte changed, from another address, sealed with another key) and of plain and random
// bytes, while either side may restart; every challenge, proof and hello the two wires answer
// goes back and forth as on the LAN. The clock moves 1.5 s per step, past every rate limit.
// Oracle: a model of the receiver's rule of its own (which session it confirmed, the highest
// counter and which of the 64 before it were used, the challenge outstanding, the session found
// old) says for every datagram whether a message comes out, whether a challenge goes back and,
// for a refusal, its cause; the receiver must agree exactly.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "election/node/KeyedElectionWire.h"
#include "fuzz/harness/FuzzInput.h"
#include "shell/auth/SealedDatagram.h"

namespace {

namespace auth = shell::auth;
using Bytes = std::vector<std::uint8_t>;

constexpr shell::Ipv4Endpoint kPeer{{{10, 0, 0, 7}}, 40001};
constexpr shell::Ipv4Endpoint kReceiver{{{10, 0, 0, 5}}, 40002};
constexpr shell::Ipv4Endpoint kElsewhere{{{10, 0, 0, 66}}, 40001};
constexpr std::int64_t kStepMs = 1500;
constexpr int kMaxSteps = 64;
constexpr std::size_t kMaxRecorded = 32;
constexpr std::uint64_t kWindow = 64;
// Offsets in a sealed datagram's trailer.
constexpr std::size_t kKindAt = 3;
constexpr std::size_t kSessionAt = 6;
constexpr std::size_t kCounterAt = 14;

std::uint64_t Number(const Bytes& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

// What a datagram the peer's wire made is, read from its trailer by the model itself.
struct Made {
    auth::SealKind kind;
    std::uint64_t session;
    std::uint64_t counter;
    std::uint64_t provedSession = 0;  // proofs: the challenge they answer
    std::uint64_t provedCounter = 0;
};

Made ReadMade(const Bytes& bytes) {
    const std::size_t trailer = bytes.size() - auth::kTrailerBytes;
    Made made{static_cast<auth::SealKind>(bytes[trailer + kKindAt]), Number(bytes, trailer + kSessionAt),
              Number(bytes, trailer + kCounterAt)};
    if (made.kind == auth::SealKind::Proof) {
        made.provedSession = Number(bytes, 0);
        made.provedCounter = Number(bytes, 8);
    }
    return made;
}

auth::KeyPolicy PolicyOf(std::uint8_t fill, bool acceptUnsigned) {
    auth::KeyPolicy policy;
    std::array<std::uint8_t, auth::kKeyBytes> bytes{};
    bytes.fill(fill);
    static_cast<void>(policy.ring.Add(*auth::Key::FromBytes(bytes)));
    policy.acceptUnsigned = acceptUnsigned;
    return policy;
}

Bytes BytesOf(const auth::SealedDatagram& sealed) { return {sealed.bytes.begin(), sealed.bytes.begin() + sealed.size}; }

// The receiver's rule for the one peer, as the model keeps it.
struct ReceiverModel {
    bool confirmed = false;
    std::uint64_t session = 0;
    std::uint64_t highest = 0;
    std::uint64_t floor = 0;       // every counter up to it counts as used (the proof's)
    std::set<std::uint64_t> used;  // counters above `floor` used
    bool outstanding = false;
    std::uint64_t challengeSession = 0;
    std::uint64_t challengeCounter = 0;
    std::uint64_t challengedSession = 0;
    bool staleKnown = false;
    std::uint64_t staleSession = 0;
    bool sealedUsed = false;  // a sealed message from the peer's address was used, at sealedUsedMs
    std::int64_t sealedUsedMs = 0;
};

struct Expected {
    bool message = false;
    bool challenge = false;
    std::optional<auth::OpenCause> refused;
};

class Run {
public:
    explicit Run(FuzzInput& input)
        : input_(input),
          acceptUnsigned_(input.Byte() & 1),
          peerPolicy_(PolicyOf(0x11, false)),
          receiverPolicy_(PolicyOf(0x11, acceptUnsigned_)),
          strangerPolicy_(PolicyOf(0x22, false)) {
        RestartPeer();
        RestartReceiver();
        stranger_ = std::make_unique<election::KeyedElectionWire>(strangerPolicy_);
        stranger_->SetOwn(kPeer);
    }

    void Go() {
        for (int step = 0; step < kMaxSteps && !input_.Empty(); ++step) {
            nowMs_ += kStepMs;
            Step();
        }
    }

private:
    void RestartPeer() {
        peer_ = std::make_unique<election::KeyedElectionWire>(peerPolicy_);
        peer_->SetOwn(kPeer);
    }
    void RestartReceiver() {
        receiver_ = std::make_unique<election::KeyedElectionWire>(receiverPolicy_);
        receiver_->SetOwn(kReceiver);
        model_ = ReceiverModel{};
    }

    Bytes Record(Bytes bytes) {
        made_[bytes] = ReadMade(bytes);
        if (recorded_.size() < kMaxRecorded) recorded_.push_back(bytes);
        return bytes;
    }

    Bytes Recorded() { return recorded_.empty() ? Bytes{} : recorded_[input_.Below(recorded_.size())]; }

    void Step() {
        switch (input_.Below(10)) {
            case 0:
                Deliver(Record(BytesOf(peer_->Seal({static_cast<std::uint8_t>(input_.Below(3)), 0, 0, 0}))), kPeer);
                break;
            case 1: Deliver(Record(BytesOf(peer_->Hello())), kPeer); break;
            case 2: Deliver(Recorded(), kPeer); break;
            case 3: Deliver(Recorded(), kElsewhere); break;
            case 4: {
                Bytes bytes = Recorded();
                if (bytes.empty()) break;
                const std::size_t at = input_.Below(static_cast<std::uint32_t>(bytes.size()));
                bytes[at] = static_cast<std::uint8_t>(bytes[at] ^ (1 + input_.Below(255)));
                Deliver(bytes, kPeer);
                break;
            }
            case 5: {
                Bytes bytes = Recorded();
                if (bytes.empty()) break;
                if (input_.Byte() & 1) {
                    bytes.pop_back();
                } else {
                    bytes.push_back(input_.Byte());
                }
                Deliver(bytes, kPeer);
                break;
            }
            case 6: {
                const auto raw = input_.Take(input_.Below(70));
                Deliver(Bytes(raw.begin(), raw.end()), kPeer);
                break;
            }
            case 7:
                if (input_.Byte() & 1) {
                    Deliver(BytesOf(stranger_->Seal({0, 0, 0, 0})), kPeer);
                } else {
                    // A rollout sender: sealed, then plain, at the same moment.
                    const election::ElectionMessage message{static_cast<std::uint8_t>(input_.Below(2)), 0, 0, 0};
                    Deliver(Record(BytesOf(peer_->Seal(message))), kPeer);
                    Deliver(Bytes(message.begin(), message.end()), kPeer);
                }
                break;
            case 8: RestartPeer(); break;
            default: RestartReceiver(); break;
        }
    }

    // The model's verdict on a datagram to the receiver, updating the model.
    Expected Judge(const Bytes& bytes, const shell::Ipv4Endpoint& from) {
        Expected expected;
        if (bytes.size() == election::kElectionMessageSize) {
            // A plain copy of a sealed message just used from the same address is dropped.
            const bool copy =
                from == kPeer && model_.sealedUsed && nowMs_ - model_.sealedUsedMs < election::kPlainCopyMs;
            expected.message = acceptUnsigned_ && !copy;
            if (!acceptUnsigned_) expected.refused = auth::OpenCause::NoCode;
            return expected;
        }
        const auto made = made_.find(bytes);
        if (made == made_.end() || from != kPeer) {
            // Not the peer's own bytes from its own address: the cause depends on how it differs,
            // which the receiver's verdict is checked for below only as a refusal.
            expected.refused = auth::OpenCause::BadCode;
            return expected;
        }
        const Made& m = made->second;
        if (m.kind == auth::SealKind::Challenge) return expected;
        if (m.kind == auth::SealKind::Proof) {
            if (!model_.outstanding || m.provedSession != model_.challengeSession ||
                m.provedCounter != model_.challengeCounter) {
                expected.refused = auth::OpenCause::Replay;
                return expected;
            }
            model_.outstanding = false;
            if (model_.challengedSession != m.session) {
                model_.staleKnown = true;
                model_.staleSession = model_.challengedSession;
                expected.refused = auth::OpenCause::Replay;
            }
            model_.confirmed = true;
            model_.session = m.session;
            model_.highest = m.counter;
            model_.floor = m.counter;
            model_.used.clear();
            return expected;
        }
        if (model_.confirmed && m.session == model_.session) {
            if (m.counter > model_.highest) {
                model_.highest = m.counter;
                model_.used.insert(m.counter);
                expected.message = true;
                NoteSealedUsed();
                return expected;
            }
            const bool old = model_.highest - m.counter >= kWindow;
            const bool seen = m.counter <= model_.floor || model_.used.count(m.counter) > 0;
            if (old || seen) {
                expected.refused = auth::OpenCause::Replay;
                return expected;
            }
            model_.used.insert(m.counter);
            expected.message = true;
            NoteSealedUsed();
            return expected;
        }
        if (model_.staleKnown && m.session == model_.staleSession) {
            expected.refused = auth::OpenCause::Replay;
            return expected;
        }
        expected.challenge = true;
        return expected;
    }

    void NoteSealedUsed() {
        model_.sealedUsed = true;
        model_.sealedUsedMs = nowMs_;
    }

    void Deliver(const Bytes& bytes, const shell::Ipv4Endpoint& from) {
        const std::uint64_t refusedBefore = receiver_->Refusals().Total();
        Expected expected = Judge(bytes, from);
        const election::KeyedReceipt receipt = receiver_->Receive(bytes, bytes.size(), from, nowMs_);
        const bool refused = receiver_->Refusals().Total() > refusedBefore;
        FUZZ_CHECK(receipt.message.has_value() == expected.message);
        if (receipt.message && bytes.size() == election::kElectionMessageSize) {
            FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), receipt.message->begin()));
        }
        FUZZ_CHECK(refused == expected.refused.has_value());
        if (expected.refused == auth::OpenCause::Replay || expected.refused == auth::OpenCause::NoCode) {
            FUZZ_CHECK(receiver_->Refusals().Count(from.address, *expected.refused) > 0);
        }
        if (receipt.answer.size == 0) {
            FUZZ_CHECK(!expected.challenge);
            return;
        }
        const Bytes answer = BytesOf(receipt.answer);
        const Made answered = ReadMade(answer);
        FUZZ_CHECK(expected.challenge == (answered.kind == auth::SealKind::Challenge));
        // A challenge, which anyone can cause, is never larger than what caused it.
        if (answered.kind == auth::SealKind::Challenge) FUZZ_CHECK(answer.size() <= bytes.size());
        if (answered.kind == auth::SealKind::Challenge) {
            model_.outstanding = true;
            model_.challengeSession = answered.session;
            model_.challengeCounter = answered.counter;
            model_.challengedSession = made_.at(bytes).session;
        }
        Converse(answer);
    }

    // The receiver's answer goes to the peer, whose answer comes back, until neither answers.
    void Converse(Bytes toPeer) {
        for (int hop = 0; hop < 6 && !toPeer.empty(); ++hop) {
            const election::KeyedReceipt atPeer = peer_->Receive(toPeer, toPeer.size(), kReceiver, nowMs_);
            if (atPeer.answer.size == 0) return;
            const Bytes back = Record(BytesOf(atPeer.answer));
            const std::uint64_t refusedBefore = receiver_->Refusals().Total();
            Expected expected = Judge(back, kPeer);
            const election::KeyedReceipt atReceiver = receiver_->Receive(back, back.size(), kPeer, nowMs_);
            FUZZ_CHECK(atReceiver.message.has_value() == expected.message);
            FUZZ_CHECK((receiver_->Refusals().Total() > refusedBefore) == expected.refused.has_value());
            toPeer = BytesOf(atReceiver.answer);
            if (!toPeer.empty() && ReadMade(toPeer).kind == auth::SealKind::Challenge) {
                FUZZ_CHECK(expected.challenge);
                model_.outstanding = true;
                model_.challengeSession = ReadMade(toPeer).session;
                model_.challengeCounter = ReadMade(toPeer).counter;
                model_.challengedSession = ReadMade(back).session;
            } else {
                FUZZ_CHECK(!expected.challenge);
            }
        }
    }

    FuzzInput& input_;
    bool acceptUnsigned_;
    auth::KeyPolicy peerPolicy_;
    auth::KeyPolicy receiverPolicy_;
    auth::KeyPolicy strangerPolicy_;
    std::unique_ptr<election::KeyedElectionWire> peer_;
    std::unique_ptr<election::KeyedElectionWire> receiver_;
    std::unique_ptr<election::KeyedElectionWire> stranger_;
    ReceiverModel model_;
    std::map<Bytes, Made> made_;
    std::vector<Bytes> recorded_;
    std::int64_t nowMs_ = 1000000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    Run run(input);
    run.Go();
    return 0;
}
