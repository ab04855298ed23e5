// The state folder: one file named for the state at any time, a change as one rename, files left
// by an earlier run removed, nothing left at the end, and a folder that cannot be written.

#include "election/daemon/StateFolder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace election {
namespace {

class StateFolderTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/state-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        for (const std::string& name : Names()) unlink((folder_ + "/" + name).c_str());
        rmdir(folder_.c_str());
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        DIR* dir = opendir(folder_.c_str());
        if (dir == nullptr) return names;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
};

TEST_F(StateFolderTest, HoldsOneFileNamedForEachStateInTurn) {
    StateFolder states(folder_);
    EXPECT_TRUE(Names().empty());
    for (const std::string state : {"Slave", "Candidate", "Master", "Slave", "Master"}) {
        ASSERT_EQ(states.Enter(state), 0) << state;
        EXPECT_EQ(Names(), std::vector<std::string>{state});
    }
    // The same state again changes nothing.
    ASSERT_EQ(states.Enter("Master"), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"Master"});
}

TEST_F(StateFolderTest, AChangeRenamesTheSameFile) {
    StateFolder states(folder_);
    ASSERT_EQ(states.Enter("Slave"), 0);
    struct stat before {};
    ASSERT_EQ(stat((folder_ + "/Slave").c_str(), &before), 0);
    ASSERT_EQ(states.Enter("Master"), 0);
    struct stat after {};
    ASSERT_EQ(stat((folder_ + "/Master").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(StateFolderTest, FilesOfAnEarlierRunGoAtTheFirstStateAndOthersStay) {
    for (const char* name : {"Master", "Candidate", "role"}) std::ofstream(folder_ + "/" + name) << "";
    StateFolder states(folder_);
    ASSERT_EQ(states.Enter("Slave"), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Slave", "role"}));
}

TEST_F(StateFolderTest, NothingIsLeftAtTheEnd) {
    {
        StateFolder states(folder_);
        ASSERT_EQ(states.Enter("Master"), 0);
    }
    EXPECT_TRUE(Names().empty());
    StateFolder states(folder_);
    ASSERT_EQ(states.Enter("Candidate"), 0);
    states.Clear();
    EXPECT_TRUE(Names().empty());
    // After a clear the next state is a new file again.
    ASSERT_EQ(states.Enter("Slave"), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"Slave"});
}

TEST_F(StateFolderTest, AMissingFolderIsTheSystemsError) {
    StateFolder states(folder_ + "/missing");
    EXPECT_EQ(states.Enter("Slave"), ENOENT);
}

TEST_F(StateFolderTest, AFileRemovedBehindItsBackIsMadeAgainAtTheNextChange) {
    StateFolder states(folder_);
    ASSERT_EQ(states.Enter("Slave"), 0);
    ASSERT_EQ(unlink((folder_ + "/Slave").c_str()), 0);
    ASSERT_EQ(states.Enter("Master"), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"Master"});
}

// A folder in the way of the new name: the rename fails and the state before stays the one file.
TEST_F(StateFolderTest, ANameThatCannotBeTakenIsTheSystemsErrorAndKeepsTheStateBefore) {
    StateFolder states(folder_);
    ASSERT_EQ(states.Enter("Slave"), 0);
    const std::string blocker = folder_ + "/Master";
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    std::ofstream(blocker + "/inside") << "";
    EXPECT_EQ(states.Enter("Master"), EISDIR);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Master", "Slave"}));
    unlink((blocker + "/inside").c_str());
    rmdir(blocker.c_str());
    EXPECT_EQ(Names(), std::vector<std::string>{"Slave"});
}

}  // namespace
}  // namespace election
