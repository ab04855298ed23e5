#pragma once
// Reads a fuzz input as a sequence of small decisions and byte runs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
    std::uint32_t Below(std::uint32_t bound) { return bound == 0 ? 0 : Byte() % bound; }
    // Up to `count` bytes, fewer at the end of the input.
    std::span<const std::uint8_t> Take(std::size_t count) {
        const std::size_t n = std::min(count, size_ - std::min(at_, size_));
        std::span<const std::uint8_t> piece(data_ + at_, n);
        at_ += n;
        return piece;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A failed invariant stops the run loudly, naming the check, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "fuzz check failed: %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            __builtin_trap();                                                                       \
        }                                                                                           \
    } while (0)
