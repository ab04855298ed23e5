#pragma once
// A packet capture file as tcpdump writes it (pcap, little-endian, microsecond stamps): a file
// header, then per frame a record header and the captured bytes of the frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace gametrace {

inline constexpr std::size_t kCaptureFileHeaderSize = 24;
inline constexpr std::size_t kCaptureRecordHeaderSize = 16;
// Where the record header holds the number of frame bytes the file carries.
inline constexpr std::size_t kCaptureRecordCapturedLengthAt = 8;
// The magic number 0xa1b2c3d4 as a little-endian writer puts it first in the file.
inline constexpr std::uint8_t kCaptureMagicLittleEndian[4] = {0xd4, 0xc3, 0xb2, 0xa1};

using FrameSink = std::function<void(std::span<const std::uint8_t> frame)>;

// Calls sink with each whole frame in file order; a last frame cut short by the end of the file
// is left out. False, and no call, when the bytes are not a little-endian pcap file.
[[nodiscard]] bool ForEachCapturedFrame(std::span<const std::uint8_t> file, const FrameSink& sink);

}  // namespace gametrace
