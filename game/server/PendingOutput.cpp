#include "game/server/PendingOutput.h"

#include <algorithm>

namespace game::server {

bool PendingOutput::Append(std::span<const std::uint8_t> data) {
    if (data.size() > kMaxPendingOutputBytes - Size()) return false;
    // Drop the sent front before growing, so the buffer never holds more than the bound's worth
    // of sent and pending bytes together for long.
    if (head_ > 0 && bytes_.size() + data.size() > kMaxPendingOutputBytes) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return true;
}

void PendingOutput::Consume(std::size_t count) {
    head_ += std::min(count, Size());
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    }
}

void PendingOutput::Clear() {
    std::vector<std::uint8_t>().swap(bytes_);
    head_ = 0;
}

}  // namespace game::server
