// lan-noughts-crosses-key: makes and edits the shared key file (KeyCommand.h).

#include <sys/stat.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "programs/KeyCommand.h"

int main(int argc, char** argv) {
    // Before any file is made: nothing this command writes is for group or others.
    ::umask(077);
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return programs::RunKeyCommand(arguments, std::cout, std::cerr);
}
