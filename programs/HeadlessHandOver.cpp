#include "programs/HeadlessHandOver.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "shell/cli/CommandLine.h"

namespace programs {
namespace {

// The folder of the running executable, as the kernel knows it: the same whether the program
// was started by its path, through PATH or by a link.
std::string OwnFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int HandOverToDaemon(std::string_view program, std::string_view daemon, int argc, char** argv) {
    const std::string folder = OwnFolder();
    const std::string path = folder + "/" + std::string(daemon);
    if (!folder.empty()) {
        std::string name(program);
        std::vector<char*> arguments;
        arguments.push_back(name.data());
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        execv(path.c_str(), arguments.data());
    }
    const int error = folder.empty() ? ENOENT : errno;
    std::cerr << program << ": cannot start " << (folder.empty() ? std::string(daemon) : path) << ": "
              << std::strerror(error) << "\n";
    return shell::kExitFailure;
}

}  // namespace programs
