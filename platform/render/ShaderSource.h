#pragma once
#include <string>

namespace rh {

// Shaders are written once, without a version line: each target's header (version and default
// precision) goes in front when they are compiled. A source that still starts with its own
// version line has that line replaced.
class ShaderSource {
public:
    static std::string ForTarget(const char* body);
    static const char* Header();
};

}  // namespace rh
