#pragma once
// The node's state as a file name, for programs that watch a folder rather than read the event
// lines (systemd's path units: vorremund-master.path starts vorremund-master.target while FOLDER/
// Master exists). FOLDER holds exactly one file at a time, named for the node's state (Slave,
// Candidate or Master): a change renames it, so that no reader ever sees two states or none, and
// the file goes when the node ends. Files of those names left by an earlier run are removed first.

#include <string>
#include <string_view>
#include <utility>

namespace election {

inline constexpr std::string_view kStateFolderOption = "--state-folder";

class StateFolder {
public:
    explicit StateFolder(std::string folder) : folder_(std::move(folder)) {}
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    ~StateFolder();

    const std::string& Folder() const { return folder_; }
    // 0 when FOLDER/state is the one state file (made again at a change if someone removed it);
    // else the system's error number, and the file of the state before (if any) may stay.
    [[nodiscard]] int Enter(std::string_view state);
    // The state file goes; nothing is left of the node's state.
    void Clear();

private:
    std::string PathOf(std::string_view state) const;

    std::string folder_;
    // The state whose file exists; empty before the first Enter and after Clear.
    std::string current_;
};

}  // namespace election
