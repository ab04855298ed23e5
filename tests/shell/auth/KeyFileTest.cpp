// The key file: what it takes, and each way it is refused with its cause, first as text, then as
// a file with its mode and kind.

#include "shell/auth/KeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/auth/KeyTestBytes.h"

namespace shell::auth {
namespace {

using namespace testing_keys;

const std::string kCounting = "key ee7e " + std::string(kCountingHex) + "\n";
const std::string kOnes = "key d365 " + std::string(kOnesHex) + "\n";
const std::string kZero = "key d994 " + std::string(kZeroHex) + "\n";

struct TextCase {
    const char* name;
    std::string text;
    std::vector<KeyId> keys;  // in order; empty: refused
    std::string cause;        // the refusal's cause
};

void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }

class KeyFileText : public testing::TestWithParam<TextCase> {};

TEST_P(KeyFileText, TakesOrRefusesWithItsCause) {
    const TextCase& row = GetParam();
    const KeyFileResult result = ParseKeyFile(row.text);
    EXPECT_EQ(result.error, row.cause);
    ASSERT_EQ(result.ring.Size(), row.keys.size());
    for (std::size_t i = 0; i < row.keys.size(); ++i) EXPECT_EQ(result.ring.At(i)->Id(), row.keys[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyFileText,
    testing::Values(
        TextCase{"OneKey", kCounting, {kCountingId}, ""},
        TextCase{"HeaderCommentsAndBlankLines",
                 std::string(kKeyFileHeader) + "\n\n  # old key below\n" + kCounting + "\t\n" + kOnes,
                 {kCountingId, kOnesId},
                 ""},
        TextCase{"SecondKeyFirst", kOnes + kCounting, {kOnesId, kCountingId}, ""},
        TextCase{"NoFinalNewline", kCounting.substr(0, kCounting.size() - 1), {kCountingId}, ""},
        TextCase{"CarriageReturnsAndSpaces", "  key   ee7e\t" + std::string(kCountingHex) + " \r\n", {kCountingId}, ""},
        TextCase{"Empty", "", {}, "no key"}, TextCase{"OnlyComments", "# nothing\n\n", {}, "no key"},
        TextCase{"ThreeKeys", kCounting + kOnes + kZero, {}, "more than two keys"},
        TextCase{"SameKeyTwice", kCounting + kCounting, {}, "line 2: the same key twice"},
        TextCase{"IdOfAnotherKey",
                 "key d365 " + std::string(kCountingHex) + "\n",
                 {},
                 "line 1: the key id d365 does not match its key"},
        TextCase{"UppercaseId",
                 "key EE7E " + std::string(kCountingHex) + "\n",
                 {},
                 "line 1: the key id is not 4 lowercase hexadecimal digits"},
        TextCase{"ShortId",
                 "key e7e " + std::string(kCountingHex) + "\n",
                 {},
                 "line 1: the key id is not 4 lowercase hexadecimal digits"},
        TextCase{"UppercaseKey",
                 "key d365 " + std::string(64, 'F') + "\n",
                 {},
                 "line 1: the key is not 64 lowercase hexadecimal digits"},
        TextCase{"ShortKey",
                 "key ee7e " + std::string(kCountingHex.substr(0, 62)) + "\n",
                 {},
                 "line 1: the key is not 64 lowercase hexadecimal digits"},
        TextCase{"LongKey",
                 "key ee7e " + std::string(kCountingHex) + "00\n",
                 {},
                 "line 1: the key is not 64 lowercase hexadecimal digits"},
        TextCase{"NotHex",
                 "key ee7e " + std::string(63, '0') + "g\n",
                 {},
                 "line 1: the key is not 64 lowercase hexadecimal digits"},
        TextCase{"NoKeyWord", "ee7e " + std::string(kCountingHex) + "\n", {}, "line 1: is not \"key ID HEX\""},
        TextCase{"OtherWord", "keys ee7e " + std::string(kCountingHex) + "\n", {}, "line 1: is not \"key ID HEX\""},
        TextCase{"TrailingComment",
                 "key ee7e " + std::string(kCountingHex) + " # mine\n",
                 {},
                 "line 1: is not \"key ID HEX\""},
        TextCase{"KeyWithoutHex", "# a\nkey ee7e\n", {}, "line 2: is not \"key ID HEX\""},
        TextCase{"NulByte", kCounting + std::string("key\0", 4) + "\n", {}, "line 2: holds a NUL byte"},
        TextCase{"GoodThenBad", kCounting + "junk\n", {}, "line 2: is not \"key ID HEX\""}));

// A folder of its own for the files of one test, removed with them.
class KeyFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nnc-keyfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        for (const std::string& path : made_) {
            if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
        }
        ::rmdir(folder_.c_str());
    }

    std::string Write(const std::string& name, const std::string& text, mode_t mode) {
        const std::string path = folder_ + "/" + name;
        {
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        ::chmod(path.c_str(), mode);
        made_.push_back(path);
        return path;
    }
    std::string Path(const std::string& name) {
        made_.push_back(folder_ + "/" + name);
        return made_.back();
    }

    std::string folder_;
    std::vector<std::string> made_;
};

TEST_F(KeyFileOnDisk, TakesAFileOnlyItsOwnerMayRead) {
    for (const mode_t mode : {0600, 0400, 0700}) {
        const KeyFileResult result = LoadKeyFile(Write("key", kCounting + kOnes, mode));
        EXPECT_TRUE(result.Ok()) << std::oct << mode << ": " << result.error;
        EXPECT_EQ(result.ring.Size(), 2u);
    }
}

TEST_F(KeyFileOnDisk, RefusesAModeThatLetsGroupOrOthersIn) {
    for (const mode_t mode : {0640, 0620, 0604, 0602, 0644, 0666}) {
        const KeyFileResult result = LoadKeyFile(Write("key", kCounting, mode));
        EXPECT_FALSE(result.Ok());
        EXPECT_TRUE(result.ring.Empty());
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
        EXPECT_EQ(result.error, "mode " + std::string(text) + " lets group or others read or write it (chmod 600)");
    }
}

TEST_F(KeyFileOnDisk, RefusesWhatIsNoRegularFileOrCannotBeRead) {
    EXPECT_EQ(LoadKeyFile(folder_ + "/missing").error, "cannot read it: No such file or directory");
    const std::string folder = Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(LoadKeyFile(folder).error, "not a regular file");
    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadKeyFile(fifo).error, "not a regular file");
    if (::geteuid() != 0) {  // root reads a file of mode 0000 all the same
        EXPECT_EQ(LoadKeyFile(Write("locked", kCounting, 0000)).error, "cannot read it: Permission denied");
    }
}

TEST_F(KeyFileOnDisk, RefusesALongFileAndABadText) {
    EXPECT_EQ(LoadKeyFile(Write("long", std::string(kMaxKeyFileBytes + 1, '#'), 0600)).error,
              "longer than 4096 bytes: not a key file");
    EXPECT_TRUE(LoadKeyFile(Write("full",
                                  std::string(kMaxKeyFileBytes - kCounting.size(), '#') + "\n" +
                                      kCounting.substr(0, kCounting.size() - 1),
                                  0600))
                    .Ok());
    EXPECT_EQ(LoadKeyFile(Write("empty", "", 0600)).error, "no key");
}

TEST_F(KeyFileOnDisk, FollowsALinkToAGoodFile) {
    const std::string target = Write("key", kCounting, 0600);
    const std::string link = Path("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_TRUE(LoadKeyFile(link).Ok());
}

TEST(KeyFileLines, WritesWhatItReads) {
    const Key key = MakeKey(CountingBytes());
    EXPECT_EQ(FormatKeyLine(key), kCounting);
    EXPECT_EQ(KeyFileRefusalLine("/etc/nnc/key", "no key"), "/etc/nnc/key: no key");
    EXPECT_EQ(KeyFileModeCause(S_IFREG | 0600), "");
}

}  // namespace
}  // namespace shell::auth
