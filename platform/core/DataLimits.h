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

    // Reads at most kMaxFileBytes of `file` (a pipe or device never ends, so the size on
    // disk is not trusted); false with `error` saying why.
    static bool ReadFile(const std::string& file, std::string& text, std::string& error);
    // JSON text nesting, strings skipped; false with `error` saying how deep it went.
    static bool CheckTextDepth(std::string_view text, std::string& error);
};

}  // namespace rh
