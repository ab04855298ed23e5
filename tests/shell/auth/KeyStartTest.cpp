// The key a program starts with: --key-file, else (for a window program) the user's key file
// when it exists; a refused file stops the start; a rollout switch needs a key.

#include "shell/auth/KeyStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/shell/auth/KeyTestBytes.h"

namespace shell::auth {
namespace {

using namespace testing_keys;
using Failure = KeyStartResult::Failure;

// Checks which key file StartKey settles on, how the switches shape the policy, and how
// StartProgramKey turns the result into an exit status. Neither path of the fixture exists until a
// test writes it, so a missing file is the starting case. StartKey takes the named file,
// accept-unsigned and send-unsigned, then the user's path, which is empty for a program without
// one. The two files get different keys where it matters, so the signer's identifier tells which
// was read.
const std::string kCountingLine = "key ee7e " + std::string(kCountingHex) + "\n";
const std::string kOnesLine = "key d365 " + std::string(kOnesHex) + "\n";

class KeyStartTest : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nnc-keystart-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        user_ = folder_ + "/user.key";
        named_ = folder_ + "/named.key";
    }
    void TearDown() override {
        ::unlink(user_.c_str());
        ::unlink(named_.c_str());
        ::rmdir(folder_.c_str());
    }
    static void Write(const std::string& path, const std::string& text, mode_t mode) {
        { std::ofstream(path) << text; }
        ::chmod(path.c_str(), mode);
    }

    std::string folder_;
    std::string user_;
    std::string named_;
};

TEST_F(KeyStartTest, WithoutAnyKeyTheWireIsUnkeyed) {
    // user_ is a path with no file behind it: for the user's file that means no key, while a
    // missing named file is an error.
    const KeyStartResult started = StartKey({}, user_);
    EXPECT_EQ(started.failure, Failure::None);
    EXPECT_FALSE(started.policy.Keyed());
    // Without a key both directions are unsigned although neither switch was given, so these
    // answers depend on the ring as well as on the switches.
    EXPECT_TRUE(started.policy.TakesUnsigned());
    EXPECT_TRUE(started.policy.SendsUnsigned());
    EXPECT_FALSE(started.policy.SendsKeyed());
}

TEST_F(KeyStartTest, ARolloutSwitchNeedsAKey) {
    EXPECT_EQ(StartKey({std::nullopt, true, false}, user_).error, "--accept-unsigned needs --key-file");
    // An empty user path and a path without a file end the same way: no key, so the switch is
    // refused as a usage error.
    EXPECT_EQ(StartKey({std::nullopt, false, true}, {}).error, "--send-unsigned needs --key-file");
    EXPECT_EQ(StartKey({std::nullopt, false, true}, {}).failure, Failure::Usage);
    // The user's key file is a key too.
    Write(user_, kCountingLine, 0600);
    const KeyStartResult started = StartKey({std::nullopt, true, true}, user_);
    EXPECT_EQ(started.failure, Failure::None);
    EXPECT_TRUE(started.policy.acceptUnsigned && started.policy.sendUnsigned);
}

TEST_F(KeyStartTest, TheNamedFileWinsOverTheUsersFile) {
    Write(user_, kCountingLine, 0600);
    Write(named_, kOnesLine, 0600);
    // Just one switch is on, so a mix-up of accept and send would show in the two checks below.
    const KeyStartResult named = StartKey({named_, false, true}, user_);
    ASSERT_EQ(named.failure, Failure::None) << named.error;
    EXPECT_EQ(named.policy.ring.Signer()->Id(), kOnesId);
    EXPECT_EQ(named.keyFile, named_);
    EXPECT_FALSE(named.policy.TakesUnsigned());
    EXPECT_TRUE(named.policy.SendsUnsigned());
    const KeyStartResult user = StartKey({}, user_);
    ASSERT_EQ(user.failure, Failure::None) << user.error;
    EXPECT_EQ(user.policy.ring.Signer()->Id(), kCountingId);
    // With a key and no switches, unsigned traffic is off both ways, the reverse of the unkeyed
    // start.
    EXPECT_FALSE(user.policy.TakesUnsigned());
    EXPECT_FALSE(user.policy.SendsUnsigned());
    // A daemon has no user file.
    EXPECT_FALSE(StartKey({}, {}).policy.Keyed());
}

TEST_F(KeyStartTest, ARefusedFileStopsTheStartNeverFallsBack) {
    EXPECT_EQ(StartKey({named_, false, false}, {}).error, named_ + ": cannot read it: No such file or directory");
    Write(user_, kCountingLine, 0644);
    const KeyStartResult open = StartKey({}, user_);
    EXPECT_EQ(open.failure, Failure::KeyFile);
    EXPECT_EQ(open.error, user_ + ": mode 0644 lets group or others read or write it (chmod 600)");
    // An unkeyed policy is also what a good start without a key gives, so a caller must look at
    // failure before using the policy.
    EXPECT_FALSE(open.policy.Keyed());
    // A dangling link where the user's file belongs is the file's trouble, not "no key".
    ::unlink(user_.c_str());
    // A check that follows the link would find nothing and start without a key. TearDown's unlink
    // removes the link itself, so the folder can still be deleted.
    ASSERT_EQ(::symlink((folder_ + "/gone").c_str(), user_.c_str()), 0);
    EXPECT_EQ(StartKey({}, user_).failure, Failure::KeyFile);
}

TEST_F(KeyStartTest, ProgramStartWritesOneLineAndTheStatus) {
    constexpr CommandLineSyntax kSyntax{.program = "Prog", .description = "", .commonOptions = kKeyOptions};
    std::ostringstream err;
    KeyPolicy policy;
    const std::vector<std::string_view> missing{"--key-file", "/nonexistent/key"};
    // Status 1 stands for a refused key file and 2, below, for wrong usage; no status means the
    // program may go on.
    EXPECT_EQ(StartProgramKey(kSyntax, ParseCommandLine(kSyntax, missing), false, policy, err), 1);
    EXPECT_EQ(err.str(), "Prog: /nonexistent/key: cannot read it: No such file or directory\n");
    // Drops the first message, or the prefix check below would meet it at position 0.
    err.str("");
    const std::vector<std::string_view> lone{"--accept-unsigned"};
    // HOME and XDG_CONFIG_HOME are this process's; a daemon's start does not look at them.
    EXPECT_EQ(StartProgramKey(kSyntax, ParseCommandLine(kSyntax, lone), false, policy, err), 2);
    // rfind from position 0 can match only at the very start, so this tests a prefix and leaves
    // the rest of the usage text free to change.
    EXPECT_EQ(err.str().rfind("Prog: --accept-unsigned needs --key-file\nusage: Prog", 0), 0u) << err.str();
    Write(named_, kCountingLine + kOnesLine, 0600);
    // The vector holds views, and named_ belongs to the fixture, so its text outlives the parse.
    const std::vector<std::string_view> good{"--key-file", named_, "--accept-unsigned"};
    EXPECT_EQ(StartProgramKey(kSyntax, ParseCommandLine(kSyntax, good), false, policy, err), std::nullopt);
    EXPECT_EQ(policy.ring.Size(), 2u);
    EXPECT_TRUE(policy.acceptUnsigned);
}

// The arguments are the values of XDG_CONFIG_HOME and HOME. An empty or relative first value
// counts as unset and falls back to .config under the home folder; if that is null or relative
// too, the path is empty, which StartKey takes as no user file.
TEST(UserKeyFilePath, FollowsTheXdgRule) {
    EXPECT_EQ(UserKeyFilePath("/cfg", "/home/ann"), "/cfg/lan-noughts-crosses/key");
    EXPECT_EQ(UserKeyFilePath(nullptr, "/home/ann"), "/home/ann/.config/lan-noughts-crosses/key");
    EXPECT_EQ(UserKeyFilePath("", "/home/ann"), "/home/ann/.config/lan-noughts-crosses/key");
    EXPECT_EQ(UserKeyFilePath("relative", "/home/ann"), "/home/ann/.config/lan-noughts-crosses/key");
    EXPECT_EQ(UserKeyFilePath(nullptr, nullptr), "");
    EXPECT_EQ(UserKeyFilePath(nullptr, "relative"), "");
}

}  // namespace
}  // namespace shell::auth
