#pragma once
// The bytes of one connection that the kernel has not taken yet, kept in order until later sends
// hand them over. Bounded, so a client that never reads cannot make the server grow without
// limit: a connection whose output would pass the bound is treated as lost.
//
//   bytes_: [ already sent | pending ........ ]
//           0              head_              size()

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace game::server {

// 64 KiB: over 330 records, far more than a game ever sends to one client in a burst.
inline constexpr std::size_t kMaxPendingOutputBytes = 64 * 1024;

class PendingOutput {
public:
    bool IsEmpty() const { return head_ == bytes_.size(); }
    std::size_t Size() const { return bytes_.size() - head_; }
    std::span<const std::uint8_t> Data() const { return std::span(bytes_).subspan(head_); }
    // Keeps the bytes after those already pending. False, keeping none of them, when the total
    // would pass kMaxPendingOutputBytes.
    [[nodiscard]] bool Append(std::span<const std::uint8_t> data);
    // Forgets the first `count` pending bytes, which the kernel has taken.
    void Consume(std::size_t count);
    // Forgets everything and gives the memory back.
    void Clear();

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

}  // namespace game::server
