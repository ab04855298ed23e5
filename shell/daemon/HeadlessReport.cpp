#include "shell/daemon/HeadlessReport.h"

#include <string>

namespace shell {

void HeadlessReport::Event(std::string_view text) { events_ << text << std::endl; }

void HeadlessReport::Error(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    errors_ << program_ << ": " << line << std::endl;
}

}  // namespace shell
