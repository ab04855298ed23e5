// lan-noughts-crosses-key on files of a folder of its own: each command's effect on the file, its
// output (identifiers, never a key) and its statuses.

#include "programs/KeyCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/auth/KeyFile.h"

namespace programs {
namespace {

class KeyCommandTest : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nnc-keycmd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/lan.key";
    }
    void TearDown() override {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }

    int Run(std::vector<std::string_view> arguments) {
        out_.str("");
        err_.str("");
        return RunKeyCommand(arguments, out_, err_);
    }
    std::string Text() const {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<shell::auth::KeyId> Ids() const {
        const shell::auth::KeyFileResult loaded = shell::auth::LoadKeyFile(path_);
        EXPECT_TRUE(loaded.Ok()) << loaded.error;
        std::vector<shell::auth::KeyId> ids;
        for (std::size_t i = 0; i < loaded.ring.Size(); ++i) ids.push_back(loaded.ring.At(i)->Id());
        return ids;
    }
    // The identifier the last command printed.
    shell::auth::KeyId PrintedId() const {
        const std::string line = out_.str();
        EXPECT_EQ(line.size(), 5u) << line;
        const std::optional<shell::auth::KeyId> id = shell::auth::ParseKeyId(line.substr(0, 4));
        EXPECT_TRUE(id.has_value()) << line;
        return id.value_or(0);
    }

    std::string folder_;
    std::string path_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(KeyCommandTest, NewMakesAFileOfModeSixHundredAndPrintsOnlyTheId) {
    ASSERT_EQ(Run({"new", path_}), 0) << err_.str();
    const shell::auth::KeyId id = PrintedId();
    struct stat status {};
    ASSERT_EQ(::stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(Ids(), std::vector<shell::auth::KeyId>{id});
    const std::string text = Text();
    EXPECT_EQ(text.rfind(std::string(shell::auth::kKeyFileHeader) + "\nkey " + shell::auth::FormatKeyId(id) + " ", 0),
              0u)
        << text;
    const std::string hex = text.substr(text.rfind(' ') + 1, 64);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(out_.str().find(hex), std::string::npos);
    EXPECT_EQ(err_.str(), "");
    // Two new files hold different keys.
    const std::string first = Text();
    ASSERT_EQ(::unlink(path_.c_str()), 0);
    ASSERT_EQ(Run({"new", path_}), 0);
    EXPECT_NE(Text(), first);
}

TEST_F(KeyCommandTest, NewNeverWritesOverAFile) {
    { std::ofstream(path_) << "precious\n"; }
    EXPECT_EQ(Run({"new", path_}), 1);
    EXPECT_EQ(err_.str(),
              "lan-noughts-crosses-key: " + path_ + ": already exists (a new key file is never written over one)\n");
    EXPECT_EQ(Text(), "precious\n");
}

TEST_F(KeyCommandTest, RotationThroughAddPromoteAndDrop) {
    ASSERT_EQ(Run({"new", path_}), 0);
    const shell::auth::KeyId old = PrintedId();
    ASSERT_EQ(Run({"add", path_}), 0) << err_.str();
    const shell::auth::KeyId fresh = PrintedId();
    EXPECT_EQ(Ids(), (std::vector<shell::auth::KeyId>{old, fresh}));
    EXPECT_EQ(Run({"add", path_}), 1);
    EXPECT_EQ(err_.str(), "lan-noughts-crosses-key: " + path_ + ": holds two keys already (drop one first)\n");

    const std::string freshText = shell::auth::FormatKeyId(fresh);
    const std::string oldText = shell::auth::FormatKeyId(old);
    ASSERT_EQ(Run({"promote", path_, freshText}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Ids(), (std::vector<shell::auth::KeyId>{fresh, old}));
    ASSERT_EQ(Run({"list", path_}), 0);
    EXPECT_EQ(out_.str(), freshText + " signs\n" + oldText + " accepted\n");

    ASSERT_EQ(Run({"drop", path_, oldText}), 0) << err_.str();
    EXPECT_EQ(Ids(), std::vector<shell::auth::KeyId>{fresh});
    EXPECT_EQ(Run({"drop", path_, freshText}), 1);
    EXPECT_EQ(err_.str(), "lan-noughts-crosses-key: " + path_ + ": key " + freshText + " is its only key\n");
    EXPECT_EQ(Run({"promote", path_, oldText}), 1);
    EXPECT_EQ(err_.str(), "lan-noughts-crosses-key: " + path_ + ": holds no key " + oldText + "\n");
    struct stat status {};
    ASSERT_EQ(::stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(KeyCommandTest, AnEditKeepsTheOwnerAndRefusesAFileOthersMayRead) {
    ASSERT_EQ(Run({"new", path_}), 0);
    if (::geteuid() == 0) {
        // As a daemon's own user owns its copy: an edit by root leaves it readable to that user.
        ASSERT_EQ(::chown(path_.c_str(), 4242, 4343), 0);
        ASSERT_EQ(Run({"add", path_}), 0) << err_.str();
        struct stat status {};
        ASSERT_EQ(::stat(path_.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 4242u);
        EXPECT_EQ(status.st_gid, 4343u);
    }
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    EXPECT_EQ(Run({"list", path_}), 1);
    EXPECT_EQ(err_.str(),
              "lan-noughts-crosses-key: " + path_ + ": mode 0644 lets group or others read or write it (chmod 600)\n");
    EXPECT_EQ(Run({"add", path_}), 1);
}

struct UsageCase {
    const char* name;
    std::vector<std::string_view> arguments;
    int status;
    std::string error;  // the first line on standard error
};

void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }

class KeyCommandLine : public testing::TestWithParam<UsageCase> {};

TEST_P(KeyCommandLine, AnswersWithItsStatus) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunKeyCommand(GetParam().arguments, out, err), GetParam().status);
    const std::string error = err.str();
    EXPECT_EQ(error.substr(0, error.find('\n')), GetParam().error);
    if (GetParam().status == 2) {
        EXPECT_NE(error.find(KeyCommandUsage()), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyCommandLine,
    testing::Values(UsageCase{"Nothing", {}, 2, "lan-noughts-crosses-key: a command is needed"},
                    UsageCase{"Help", {"new", "--help"}, 0, ""}, UsageCase{"Version", {"--version"}, 0, ""},
                    UsageCase{"Unknown", {"make", "f"}, 2, "lan-noughts-crosses-key: unknown command 'make'"},
                    UsageCase{"NewWithoutFile", {"new"}, 2, "lan-noughts-crosses-key: new needs one FILE"},
                    UsageCase{"NewTwoFiles", {"new", "a", "b"}, 2, "lan-noughts-crosses-key: new needs one FILE"},
                    UsageCase{
                        "DropWithoutId", {"drop", "f"}, 2, "lan-noughts-crosses-key: drop needs a FILE and an ID"},
                    UsageCase{"OptionAsFile", {"new", "--force"}, 2, "lan-noughts-crosses-key: '--force' is no FILE"},
                    UsageCase{"BadId",
                              {"promote", "f", "3F2A"},
                              2,
                              "lan-noughts-crosses-key: the ID '3F2A' is not 4 lowercase hexadecimal digits"},
                    UsageCase{"MissingFile",
                              {"list", "/nonexistent/key"},
                              1,
                              "lan-noughts-crosses-key: /nonexistent/key: cannot read it: No such file or directory"}));

TEST(KeyCommandUsageText, NamesEveryCommand) {
    const std::string usage = KeyCommandUsage();
    for (const char* command : {"new FILE", "add FILE", "promote FILE ID", "drop FILE ID", "list FILE"}) {
        EXPECT_NE(usage.find(command), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace programs
