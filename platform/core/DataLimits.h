#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rh {

// Bounds on the data files the game reads (scenes, templates, scripts), checked before
// anything walks them recursively: a huge or deeply nested file is refused with a reason
// instead of exhausting memory or the stack.
class DataLimits {
public:
    static constexpr std::size_t kMaxFileBytes = 8u << 20;
    // Arrays and objects nested in one file's text.
    static constexpr int kMaxTextDepth = 128;
    // Objects nested through "children" in a resolved template or scene.
    static constexpr int kMaxObjectDepth = 64;
    // Objects in one resolved template or scene.
    static constexpr std::size_t kMaxObjects = 200000;

    // Reads at most `maxBytes` of `file`, which must be a regular file: a FIFO, device or
    // folder is refused at once (a FIFO would stall the read for ever, a device never ends);
    // false with `error` saying why.
    static bool ReadFile(const std::string& file, std::string& text, std::string& error,
                         std::size_t maxBytes = kMaxFileBytes);
    // Sounds and fonts are binary and larger.
    static constexpr std::size_t kMaxMediaBytes = 64u << 20;
    // JSON text nesting, strings skipped; false with `error` saying how deep it went.
    static bool CheckTextDepth(std::string_view text, std::string& error);
};

}  // namespace rh
