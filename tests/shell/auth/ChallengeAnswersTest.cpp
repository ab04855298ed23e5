// The sender's side of a challenge: one proof per challenge, a recorded challenge sent again
// makes none, and a flood of fresh ones makes at most two a second per challenger.

#include "shell/auth/ChallengeAnswers.h"

#include <gtest/gtest.h>

#include "tests/shell/auth/KeyTestBytes.h"

namespace shell::auth {
namespace {

using namespace testing_keys;

constexpr Ipv4Endpoint kOwn{{{10, 0, 0, 5}}, 8005};
constexpr Ipv4Endpoint kChallenger{{{10, 0, 0, 1}}, 8005};
constexpr Ipv4Endpoint kOtherChallenger{{{10, 0, 0, 2}}, 8005};

OpenResult Challenge(std::uint64_t session, std::uint64_t counter) {
    OpenResult opened;
    opened.cause = OpenCause::Accepted;
    opened.kind = SealKind::Challenge;
    opened.session = session;
    opened.counter = counter;
    return opened;
}

class ChallengeAnswersTest : public testing::Test {
protected:
    bool Answers(const Ipv4Endpoint& challenger, const OpenResult& challenge, std::int64_t atMs) {
        const SealedDatagram proof = answers_.Answer(challenger, challenge, atMs, sealer_, key_, kOwn);
        if (proof.size == 0) return false;
        KeyRing ring;
        EXPECT_TRUE(ring.Add(MakeKey(CountingBytes())));
        const OpenResult opened = Open(ring, proof.View(), kOwn, 4);
        EXPECT_EQ(opened.cause, OpenCause::Accepted);
        EXPECT_EQ(opened.kind, SealKind::Proof);
        EXPECT_EQ(ProvedChallenge(opened), (ChallengeIdentity{challenge.session, challenge.counter}));
        return true;
    }

    Key key_ = MakeKey(CountingBytes());
    Sealer sealer_{0x5555};
    ChallengeAnswers answers_;
};

TEST_F(ChallengeAnswersTest, AnswersEachChallengeOnce) {
    EXPECT_TRUE(Answers(kChallenger, Challenge(1, 10), 0));
    EXPECT_FALSE(Answers(kChallenger, Challenge(1, 10), 1000));
    EXPECT_FALSE(Answers(kChallenger, Challenge(1, 9), 2000));
    EXPECT_TRUE(Answers(kChallenger, Challenge(1, 11), 3000));
}

TEST_F(ChallengeAnswersTest, AnswersAtMostTwiceASecondPerChallenger) {
    EXPECT_TRUE(Answers(kChallenger, Challenge(1, 1), 0));
    EXPECT_FALSE(Answers(kChallenger, Challenge(1, 2), 499));
    EXPECT_TRUE(Answers(kOtherChallenger, Challenge(7, 1), 499));
    EXPECT_TRUE(Answers(kChallenger, Challenge(1, 3), 500));
}

TEST_F(ChallengeAnswersTest, AChallengerThatRestartedIsAnsweredAgain) {
    EXPECT_TRUE(Answers(kChallenger, Challenge(1, 50), 0));
    EXPECT_TRUE(Answers(kChallenger, Challenge(2, 0), 1000));
}

}  // namespace
}  // namespace shell::auth
