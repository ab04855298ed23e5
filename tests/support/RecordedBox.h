#pragma once
// A message box as a test records it instead of showing it: its text and its caption.

#include <string>

namespace test {

struct RecordedBox {
    std::string text;
    std::string caption;
    friend bool operator==(const RecordedBox&, const RecordedBox&) = default;
};

}  // namespace test
