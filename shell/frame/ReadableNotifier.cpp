/*
 * Wraps a Qt socket notifier so that a plain function is called when a descriptor becomes
 * readable.
 */
#include "shell/frame/ReadableNotifier.h"

#include <QObject>
#include <QSocketNotifier>
#include <utility>

namespace shell {

struct ReadableNotifier::Watch {
    Watch(int fd, std::function<void()> onReadable) : notifier(fd, QSocketNotifier::Read) {
        // The connection owns the handler and ends with the notifier, so no call comes after
        // destruction.
        QObject::connect(&notifier, &QSocketNotifier::activated, [handler = std::move(onReadable)] { handler(); });
    }
    QSocketNotifier notifier;
};

ReadableNotifier::ReadableNotifier(int fd, std::function<void()> onReadable)
    : watch_(std::make_unique<Watch>(fd, std::move(onReadable))) {}

// Defined here because unique_ptr needs the complete Watch to delete it.
ReadableNotifier::~ReadableNotifier() = default;

}  // namespace shell
