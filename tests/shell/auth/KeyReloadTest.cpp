// A running daemon's reread of its key file: the new keys in place, or the old ones kept with the
// reason; the rollout switches untouched.

#include "shell/auth/KeyReload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "shell/auth/KeyFile.h"
#include "tests/shell/auth/KeyTestBytes.h"

namespace shell::auth {
namespace {

using namespace testing_keys;

// Runs KeyReload against a real key file in a temporary folder and checks the message as well as
// the policy behind it. The fixture loads a one-key file into policy_; a test then rewrites the
// file and calls Reread, which changes that same policy_ through the reference KeyReload was
// given. Line order in the file counts, since the first key signs. Messages are compared whole, so
// rewording one breaks these tests.
const std::string kCountingLine = "key ee7e " + std::string(kCountingHex) + "\n";
const std::string kOnesLine = "key d365 " + std::string(kOnesHex) + "\n";

class KeyReloadTest : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nnc-reload-XXXXXX";
        // mkdtemp writes the real name over the X's, so the string must be writable and is copied
        // to folder_ only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/key";
        Write(kCountingLine, 0600);
        KeyFileResult loaded = LoadKeyFile(path_);
        ASSERT_TRUE(loaded.Ok());
        policy_.ring = std::move(loaded.ring);
        // Switched on so that a reread which reset the switches would show.
        policy_.acceptUnsigned = true;
    }
    void TearDown() override {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    // The inner block closes the stream, so the text is on file before anyone reads it. The mode
    // is set explicitly because the umask trims a new file's mode and a rewritten file keeps its
    // old one.
    void Write(const std::string& text, mode_t mode) {
        { std::ofstream(path_) << text; }
        ::chmod(path_.c_str(), mode);
    }

    std::string folder_;
    std::string path_;
    KeyPolicy policy_;
};

TEST_F(KeyReloadTest, TakesTheRotatedKeysInPlace) {
    KeyReload reload(policy_, path_);
    Write(kCountingLine + kOnesLine, 0600);
    KeyReload::Outcome outcome = reload.Reread();
    EXPECT_TRUE(outcome.reread);
    EXPECT_EQ(outcome.line, "Key file " + path_ + " reread: key ee7e signs, d365 accepted");
    EXPECT_EQ(policy_.ring.Size(), 2u);
    // The same two keys in the other order: only the signer changes.
    Write(kOnesLine + kCountingLine, 0600);
    EXPECT_EQ(reload.Reread().line, "Key file " + path_ + " reread: key d365 signs, ee7e accepted");
    EXPECT_EQ(policy_.ring.Signer()->Id(), kOnesId);
    Write(kOnesLine, 0600);
    EXPECT_EQ(reload.Reread().line, "Key file " + path_ + " reread: key d365 signs");
    EXPECT_EQ(policy_.ring.Find(kCountingId), nullptr);
    EXPECT_TRUE(policy_.acceptUnsigned);
    EXPECT_FALSE(policy_.sendUnsigned);
}

TEST_F(KeyReloadTest, ARefusedFileKeepsTheOldKeys) {
    KeyReload reload(policy_, path_);
    // The text itself is valid and has two keys, so a ring still of size 1 shows that the mode
    // alone refused it.
    Write(kCountingLine + kOnesLine, 0644);
    KeyReload::Outcome outcome = reload.Reread();
    EXPECT_FALSE(outcome.reread);
    EXPECT_EQ(outcome.line, "Key file " + path_ +
                                " not reread, key ee7e still signs: mode 0644 lets group or others read or write it "
                                "(chmod 600)");
    EXPECT_EQ(policy_.ring.Size(), 1u);
    // Mode 0600 again, so the refusal comes from the two-digit key.
    Write("key ee7e 00\n", 0600);
    EXPECT_EQ(reload.Reread().line, "Key file " + path_ +
                                        " not reread, key ee7e still signs: line 1: the key is not 64 lowercase "
                                        "hexadecimal digits");
    ASSERT_EQ(::unlink(path_.c_str()), 0);
    EXPECT_EQ(reload.Reread().line,
              "Key file " + path_ + " not reread, key ee7e still signs: cannot read it: No such file or directory");
    EXPECT_EQ(policy_.ring.Signer()->Id(), kCountingId);
}

TEST(KeyReload, WithoutAKeyFileThereIsNothingToReread) {
    KeyPolicy policy;
    KeyReload reload(policy, "");
    const KeyReload::Outcome outcome = reload.Reread();
    EXPECT_FALSE(outcome.reread);
    EXPECT_EQ(outcome.line, "No key file to reread: started without --key-file");
    EXPECT_FALSE(policy.Keyed());
}

}  // namespace
}  // namespace shell::auth
