/*
 * Checks the file header once, then steps from record to record by each one's captured length,
 * handing the sink views into the caller's bytes.
 */
#include "tools/gametrace/CaptureFile.h"

#include <algorithm>
#include <iterator>

#include "shell/net/LittleEndian.h"

namespace gametrace {

bool ForEachCapturedFrame(std::span<const std::uint8_t> file, const FrameSink& sink) {
    if (file.size() < kCaptureFileHeaderSize ||
        !std::equal(std::begin(kCaptureMagicLittleEndian), std::end(kCaptureMagicLittleEndian), file.begin())) {
        return false;
    }
    std::size_t at = kCaptureFileHeaderSize;
    // The offset never passes the file's size, so these subtractions cannot wrap; adding an
    // untrusted length to it first could.
    while (file.size() - at >= kCaptureRecordHeaderSize) {
        const std::size_t captured =
            shell::GetLittleEndian32(file.subspan(at + kCaptureRecordCapturedLengthAt).first<4>());
        at += kCaptureRecordHeaderSize;
        if (captured > file.size() - at) break;
        sink(file.subspan(at, captured));
        at += captured;
    }
    return true;
}

}  // namespace gametrace
