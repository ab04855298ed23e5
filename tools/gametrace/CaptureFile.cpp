#include "tools/gametrace/CaptureFile.h"

#include <algorithm>
#include <iterator>

namespace gametrace {

namespace {

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool ForEachCapturedFrame(std::span<const std::uint8_t> file, const FrameSink& sink) {
    if (file.size() < kCaptureFileHeaderSize ||
        !std::equal(std::begin(kCaptureMagicLittleEndian), std::end(kCaptureMagicLittleEndian), file.begin())) {
        return false;
    }
    std::size_t at = kCaptureFileHeaderSize;
    while (file.size() - at >= kCaptureRecordHeaderSize) {
        const std::size_t captured = LittleEndian32(file.data() + at + kCaptureRecordCapturedLengthAt);
        at += kCaptureRecordHeaderSize;
        if (captured > file.size() - at) break;
        sink(file.subspan(at, captured));
        at += captured;
    }
    return true;
}

}  // namespace gametrace
