// Sealed datagrams: the layout against bytes worked out apart from the code (Python's hashlib),
// round trips, and every change an attacker can make to one on the way.

#include "shell/auth/SealedDatagram.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/shell/auth/KeyTestBytes.h"

namespace shell::auth {
namespace {

using namespace testing_keys;

// Seals a four-byte payload with a fixed key, session and sender, opens the result whole, altered
// or under other conditions, and compares the cause that Open gives. Each call on a Sealer is
// handed the key from the ring's Signer(), while the counter comes from the sealer itself, so the
// number a test expects depends on how many datagrams that sealer has made before. Bytes and
// OpenBytes stand between the two sides and turn a datagram into a vector that a test can change.
// The parameterised shape test builds its own ring and sealer; the fixture tests use ring_ and
// sealer_.
constexpr Ipv4Endpoint kSender{{{10, 0, 0, 5}}, 8005};
constexpr std::size_t kPayloadBytes = 4;
constexpr std::array<std::uint8_t, kPayloadBytes> kPayload{'A', 'B', 'C', 'D'};
// Eight different bytes, so the expected layout shows their order: 01 comes first and 08 last, the
// high byte in front.
constexpr std::uint64_t kSession = 0x0102030405060708;

// Copies the datagram out, since the sealed temporary is gone after the statement that made it and
// the tests need bytes they can cut, extend and flip.
std::vector<std::uint8_t> Bytes(const SealedDatagram& sealed) { return {sealed.View().begin(), sealed.View().end()}; }

// The order of the keys counts: the first one added is the one Signer() returns, as the rotation
// test shows. EXPECT_TRUE is used because ASSERT_TRUE returns without a value, which does not
// compile in a function that returns a ring.
KeyRing RingOf(std::initializer_list<std::array<std::uint8_t, kKeyBytes>> keys) {
    KeyRing ring;
    for (const auto& bytes : keys) EXPECT_TRUE(ring.Add(MakeKey(bytes)));
    return ring;
}

// Passes no context, so a datagram sealed with one needs a direct call of Open.
OpenResult OpenBytes(const KeyRing& ring, const std::vector<std::uint8_t>& bytes,
                     const Ipv4Endpoint& source = kSender) {
    return Open(ring, bytes, source, kPayloadBytes);
}

class SealedDatagramTest : public testing::Test {
protected:
    KeyRing ring_ = RingOf({CountingBytes()});
    // GoogleTest builds the fixture anew for each test, so the first datagram sealed in a test has
    // counter 0.
    Sealer sealer_{kSession};
};

TEST_F(SealedDatagramTest, LaysOutPayloadAndTrailer) {
    // payload "ABCD", "NK", version 1, kind 0, key ee7e, the session, counter 0, then the tag
    // blake2b(payload || trailer up to the tag || 10.0.0.5 || 8005, key=bytes(range(32)), 16).
    const std::vector<std::uint8_t> expected{0x41, 0x42, 0x43, 0x44, 0x4e, 0x4b, 0x01, 0x00, 0xee, 0x7e, 0x01,
                                             0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0xcb, 0xce, 0xde, 0x70, 0x57, 0x7f, 0x88,
                                             0xa1, 0xcc, 0xf5, 0x6f, 0x65, 0x16, 0x57, 0xf4, 0x90};
    // Must be the first use of sealer_: a second Seal would carry counter 1 and with it another
    // tag.
    EXPECT_EQ(Bytes(sealer_.Seal(*ring_.Signer(), kPayload, kSender)), expected);
    // 42 = 4 + 38, the trailer being magic 2, version 1, kind 1, key identifier 2, session 8,
    // counter 8 and tag 16 bytes.
    EXPECT_EQ(expected.size(), kPayloadBytes + kTrailerBytes);
}

TEST_F(SealedDatagramTest, OpensWhatItSealedWithItsNumbers) {
    for (std::uint64_t counter = 0; counter < 3; ++counter) {
        const std::vector<std::uint8_t> bytes = Bytes(sealer_.Seal(*ring_.Signer(), kPayload, kSender));
        const OpenResult opened = OpenBytes(ring_, bytes);
        ASSERT_EQ(opened.cause, OpenCause::Accepted);
        EXPECT_EQ(opened.kind, SealKind::Data);
        EXPECT_EQ(opened.keyId, kCountingId);
        EXPECT_EQ(opened.session, kSession);
        EXPECT_EQ(opened.counter, counter);
        EXPECT_EQ(std::vector<std::uint8_t>(opened.payload.begin(), opened.payload.end()),
                  std::vector<std::uint8_t>(kPayload.begin(), kPayload.end()));
    }
}

TEST_F(SealedDatagramTest, EveryBitFlippedIsRefused) {
    const std::vector<std::uint8_t> bytes = Bytes(sealer_.Seal(*ring_.Signer(), kPayload, kSender));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<std::uint8_t> changed = bytes;
            changed[i] ^= static_cast<std::uint8_t>(1 << bit);
            // Just the refusal is checked, as the cause depends on the byte hit: a changed magic
            // byte is malformed, while a changed key identifier names a key the ring lacks.
            EXPECT_FALSE(OpenBytes(ring_, changed).Accepted()) << "byte " << i << " bit " << bit;
        }
    }
}

TEST_F(SealedDatagramTest, TruncatedAndOverlongCodesAreRefused) {
    const std::vector<std::uint8_t> bytes = Bytes(sealer_.Seal(*ring_.Signer(), kPayload, kSender));
    for (std::size_t cut = 1; cut <= bytes.size(); ++cut) {
        const std::vector<std::uint8_t> shorter(bytes.begin(), bytes.end() - static_cast<long>(cut));
        const OpenResult opened = OpenBytes(ring_, shorter);
        EXPECT_FALSE(opened.Accepted()) << cut << " bytes cut";
        // Cutting 38 of the 42 bytes leaves the bare payload, which is the size of an unkeyed
        // datagram and has a cause of its own.
        if (shorter.size() == kPayloadBytes) {
            EXPECT_EQ(opened.cause, OpenCause::NoCode);
        }
    }
    // Lengths 43 to 58. With 12 bytes added the length is 54, that of a proof, and the datagram is
    // malformed all the same.
    for (std::size_t extra = 1; extra <= kTagBytes; ++extra) {
        std::vector<std::uint8_t> longer = bytes;
        longer.insert(longer.end(), extra, 0);
        EXPECT_EQ(OpenBytes(ring_, longer).cause, OpenCause::Malformed) << extra << " bytes added";
    }
}

// The source goes into the tag but not into the bytes sent, so the shape is right and the mismatch
// shows up as a bad code. One check changes the address alone, the other the port alone.
TEST_F(SealedDatagramTest, AnotherSourceDoesNotVerify) {
    const std::vector<std::uint8_t> bytes = Bytes(sealer_.Seal(*ring_.Signer(), kPayload, kSender));
    EXPECT_EQ(OpenBytes(ring_, bytes, Ipv4Endpoint{{{10, 0, 0, 66}}, 8005}).cause, OpenCause::BadCode);
    EXPECT_EQ(OpenBytes(ring_, bytes, Ipv4Endpoint{{{10, 0, 0, 5}}, 8006}).cause, OpenCause::BadCode);
}

TEST_F(SealedDatagramTest, AnotherContextDoesNotVerify) {
    constexpr std::array<std::uint8_t, 3> kAsked{1, 2, 3};
    constexpr std::array<std::uint8_t, 3> kOther{1, 2, 4};
    const std::vector<std::uint8_t> bytes = Bytes(sealer_.Seal(*ring_.Signer(), kPayload, kSender, kAsked));
    EXPECT_EQ(Open(ring_, bytes, kSender, kPayloadBytes, kAsked).cause, OpenCause::Accepted);
    EXPECT_EQ(Open(ring_, bytes, kSender, kPayloadBytes, kOther).cause, OpenCause::BadCode);
    // Leaving the context out is refused like a wrong one.
    EXPECT_EQ(Open(ring_, bytes, kSender, kPayloadBytes).cause, OpenCause::BadCode);
}

TEST_F(SealedDatagramTest, KeysOfTheRing) {
    const KeyRing other = RingOf({FilledBytes(0xff)});
    const std::vector<std::uint8_t> bytes = Bytes(sealer_.Seal(*ring_.Signer(), kPayload, kSender));
    const OpenResult unknown = OpenBytes(other, bytes);
    EXPECT_EQ(unknown.cause, OpenCause::UnknownKey);
    // The claimed identifier comes back with this refusal too, so a caller can tell which key was
    // meant.
    EXPECT_EQ(unknown.keyId, kCountingId);
    // A rotation's second step: the new key signs, the old one still verifies.
    const KeyRing rotating = RingOf({FilledBytes(0xff), CountingBytes()});
    EXPECT_EQ(OpenBytes(rotating, bytes).cause, OpenCause::Accepted);
    const std::vector<std::uint8_t> signedByNew = Bytes(sealer_.Seal(*rotating.Signer(), kPayload, kSender));
    EXPECT_EQ(OpenBytes(rotating, signedByNew).keyId, kOnesId);
    EXPECT_EQ(OpenBytes(ring_, signedByNew).cause, OpenCause::UnknownKey);
    // A key whose identifier is the one claimed, but another key: the code tells.
    std::vector<std::uint8_t> claimed = signedByNew;
    // The identifier is at trailer bytes 4 and 5, high byte first: ee, then 7e. The tag stays the
    // one made with the other key.
    claimed[kPayloadBytes + 4] = static_cast<std::uint8_t>(kCountingId >> 8);
    claimed[kPayloadBytes + 5] = static_cast<std::uint8_t>(kCountingId & 0xff);
    EXPECT_EQ(OpenBytes(ring_, claimed).cause, OpenCause::BadCode);
}

struct ShapeCase {
    const char* name;
    std::size_t at;  // the trailer's byte to set
    std::uint8_t value;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name as the parameter.
void PrintTo(const ShapeCase& row, std::ostream* out) { *out << row.name; }

class SealedDatagramShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(SealedDatagramShape, IsMalformed) {
    const KeyRing ring = RingOf({CountingBytes()});
    Sealer sealer(kSession);
    std::vector<std::uint8_t> bytes = Bytes(sealer.Seal(*ring.Signer(), kPayload, kSender));
    // The tag is not made anew and no longer fits either. Expecting Malformed and not BadCode pins
    // that the shape decides the cause here.
    bytes[kPayloadBytes + GetParam().at] = GetParam().value;
    EXPECT_EQ(OpenBytes(ring, bytes).cause, OpenCause::Malformed);
}

INSTANTIATE_TEST_SUITE_P(Rows, SealedDatagramShape,
                         testing::Values(ShapeCase{"FirstMagicByte", 0, 'n'}, ShapeCase{"SecondMagicByte", 1, 'k'},
                                         ShapeCase{"VersionZero", 2, 0}, ShapeCase{"VersionTwo", 2, 2},
                                         ShapeCase{"UnknownKind", 3, 3},
                                         // A challenge carries no payload, a proof 16 bytes.
                                         ShapeCase{"DataAsChallenge", 3, 1}, ShapeCase{"DataAsProof", 3, 2}));

TEST_F(SealedDatagramTest, UnkeyedSizeHasNoCodeAndOtherSizesAreMalformed) {
    EXPECT_EQ(OpenBytes(ring_, std::vector<std::uint8_t>(kPayload.begin(), kPayload.end())).cause, OpenCause::NoCode);
    EXPECT_EQ(OpenBytes(ring_, {}).cause, OpenCause::Malformed);
    EXPECT_EQ(OpenBytes(ring_, std::vector<std::uint8_t>(kTrailerBytes - 1, 0)).cause, OpenCause::Malformed);
    constexpr std::array<std::uint8_t, 5> kLonger{1, 2, 3, 4, 5};
    // Correctly sealed and 43 bytes long, yet the reader expects a payload of 4 bytes.
    EXPECT_EQ(OpenBytes(ring_, Bytes(sealer_.Seal(*ring_.Signer(), kLonger, kSender))).cause, OpenCause::Malformed);
    // One byte over the limit: Seal reports this through a datagram of size 0, so callers have to
    // look at the size.
    const std::vector<std::uint8_t> tooLong(kMaxSealedPayload + 1, 0);
    EXPECT_EQ(sealer_.Seal(*ring_.Signer(), tooLong, kSender).size, 0u);
}

TEST_F(SealedDatagramTest, ChallengeAndProofRoundTrip) {
    constexpr Ipv4Endpoint kReceiver{{{10, 0, 0, 7}}, 8005};
    // A second sealer with its own session. The data sealed next uses up counter 0, so the
    // challenge gets 1: both kinds draw on one counter.
    Sealer receiver(0xAAAA);
    (void)receiver.Seal(*ring_.Signer(), kPayload, kReceiver);
    const std::vector<std::uint8_t> challenge = Bytes(receiver.Challenge(*ring_.Signer(), kReceiver));
    EXPECT_EQ(challenge.size(), kTrailerBytes);
    const OpenResult openedChallenge = Open(ring_, challenge, kReceiver, kPayloadBytes);
    ASSERT_EQ(openedChallenge.cause, OpenCause::Accepted);
    EXPECT_EQ(openedChallenge.kind, SealKind::Challenge);
    EXPECT_EQ(openedChallenge.counter, 1u);

    const std::vector<std::uint8_t> proof = Bytes(sealer_.Prove(*ring_.Signer(), openedChallenge, kSender));
    EXPECT_EQ(proof.size(), kProofPayloadBytes + kTrailerBytes);
    const OpenResult openedProof = OpenBytes(ring_, proof);
    ASSERT_EQ(openedProof.cause, OpenCause::Accepted);
    EXPECT_EQ(openedProof.kind, SealKind::Proof);
    EXPECT_EQ(openedProof.session, kSession);
    // The proof's payload names the challenge by its sender's session and counter, while the
    // proof's own session, checked above, is the prover's.
    EXPECT_EQ(ProvedChallenge(openedProof), (ChallengeIdentity{0xAAAA, 1}));
}

// A session and a counter together identify a datagram, as in ChallengeIdentity, so two sealers
// built without a given session must not share one.
TEST(Sealer, DrawsADifferentSessionEachStart) { EXPECT_NE(Sealer().Session(), Sealer().Session()); }

TEST(OpenCauseText, NamesEachCause) {
    EXPECT_EQ(OpenCauseText(OpenCause::NoCode), "no code");
    EXPECT_EQ(OpenCauseText(OpenCause::BadCode), "bad code");
    EXPECT_EQ(OpenCauseText(OpenCause::UnknownKey), "unknown key");
    EXPECT_EQ(OpenCauseText(OpenCause::Replay), "replay");
    EXPECT_EQ(OpenCauseText(OpenCause::Malformed), "malformed");
}

}  // namespace
}  // namespace shell::auth
