/*
 * Vets a data file's raw text before it is parsed: ReadFile caps the bytes taken in, and
 * CheckTextDepth counts open brackets in one flat loop, so the check itself uses no recursion.
 * Errors are phrases without the file name, left for the caller to add.
 */
#include "platform/core/DataLimits.h"

#include <fstream>

namespace rh {

bool DataLimits::ReadFile(const std::string& file, std::string& text, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    text.clear();
    char chunk[64 * 1024];
    // The last, short read fails but still delivers bytes, which gcount() catches: 100 KiB arrives
    // as 64 and then 36.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes) {
            error = "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
            text.clear();
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot be read";
        return false;
    }
    return true;
}

bool DataLimits::CheckTextDepth(std::string_view text, std::string& error) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 128th open bracket passes, the 129th is refused.
            if (++depth > kMaxTextDepth) {
                error = "nests deeper than " + std::to_string(kMaxTextDepth) +
                        " arrays and objects (at byte " + std::to_string(i) + ")";
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace rh
