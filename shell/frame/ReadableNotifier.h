#pragma once
// A window service beside the dialog frame: calls a handler on the window's thread whenever a
// descriptor is readable, from the event loop that delivers the window's timers and buttons
// (inside its message boxes too, as they are). It needs the running window toolkit, so a window
// makes it in its initialisation hook and ends it before it closes the descriptor.

#include <functional>
#include <memory>

namespace shell {

class ReadableNotifier {
public:
    ReadableNotifier(int fd, std::function<void()> onReadable);
    ~ReadableNotifier();
    ReadableNotifier(const ReadableNotifier&) = delete;
    ReadableNotifier& operator=(const ReadableNotifier&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace shell
