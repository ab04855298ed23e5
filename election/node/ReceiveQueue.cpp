/*
 * Keeps the datagrams in a fixed ring: head_ marks the oldest, size_ counts on from there, and
 * both Push and Pop wrap at the array's end.
 */
#include "election/node/ReceiveQueue.h"

#include <limits>
#include <utility>

namespace election {

bool ReceiveQueue::Push(const QueuedDatagram& datagram) {
    if (size_ == slots_.size()) {
        // Saturates rather than wraps: the line says how many at least.
        if (dropped_ != std::numeric_limits<std::uint32_t>::max()) ++dropped_;
        return false;
    }
    // With head_ 4095 and size_ 2 the datagram lands in slot 1.
    slots_[(head_ + size_) % slots_.size()] = datagram;
    ++size_;
    return true;
}

std::optional<QueuedDatagram> ReceiveQueue::Pop() {
    if (size_ == 0) return std::nullopt;
    const QueuedDatagram oldest = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --size_;
    return oldest;
}

void ReceiveQueue::Clear() {
    head_ = 0;
    size_ = 0;
    dropped_ = 0;
}

std::uint32_t ReceiveQueue::TakeDropped() { return std::exchange(dropped_, 0); }

}  // namespace election
