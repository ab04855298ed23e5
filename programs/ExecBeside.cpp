/*
 * Replaces the running process with another executable located relative to its own. The path is
 * worked out from the kernel's link to the running file, not from argv or the working directory.
 * If that or the exec fails, control comes back with a message and a failure status.
 */
#include "programs/ExecBeside.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "shell/cli/CommandLine.h"

namespace programs {
namespace {

constexpr std::string_view kParentStep = "../";

// The folder of the running executable, as the kernel knows it: the same whether the program
// was started by its path, through PATH or by a link.
std::string OwnFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path silently, so a result that fills the buffer counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string PathBeside(std::string_view relative) {
    std::string folder = OwnFolder();
    if (folder.empty()) return {};
    while (relative.substr(0, kParentStep.size()) == kParentStep) {
        const std::size_t slash = folder.rfind('/');
        // At the root there is nothing left to remove: "/usr" with "../../x" gives "/x".
        folder.resize(slash == std::string::npos ? 0 : slash);
        relative.remove_prefix(kParentStep.size());
    }
    return folder + "/" + std::string(relative);
}

int ExecBeside(std::string_view program, std::string_view relative, const char* argv0, int argc, char** argv) {
    const std::string path = PathBeside(relative);
    if (!path.empty()) {
        std::vector<char*> arguments;
        arguments.push_back(const_cast<char*>(argv0));
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
        // execv finds the end of the arguments by this null pointer.
        arguments.push_back(nullptr);
        execv(path.c_str(), arguments.data());
    }
    // errno is saved before the output below can change it.
    const int error = path.empty() ? ENOENT : errno;
    std::cerr << program << ": cannot start " << (path.empty() ? std::string(relative) : path) << ": "
              << std::strerror(error) << "\n";
    return shell::kExitFailure;
}

}  // namespace programs
