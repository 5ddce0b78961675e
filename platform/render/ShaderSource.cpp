/*
 * Loads one shader stage's text, turns it away if it has no main function, and puts the target's
 * version header in front when asked for the string to compile. The stored body stays as read,
 * since ForTarget builds a new string on each call.
 */
#include "platform/render/ShaderSource.h"

#include <cstring>

#include "platform/assets/AssetDatabase.h"
#include "platform/core/DataLimits.h"

namespace rh {

std::unique_ptr<ShaderSource> ShaderSource::Load(const std::string& file, const std::string&,
                                                 std::string& error) {
    auto s = std::make_unique<ShaderSource>();
    if (!DataLimits::ReadFile(file, s->body, error)) {
        error = file + ": " + error;
        return nullptr;
    }
    if (s->body.find("void main") == std::string::npos) {
        error = file + ": no main function";
        return nullptr;
    }
    return s;
}

void ShaderSource::RegisterLoader(AssetDatabase& assets) {
    assets.RegisterLoader<ShaderSource>({".glsl"}, &ShaderSource::Load);
}

const char* ShaderSource::Header() {
#ifdef __EMSCRIPTEN__
    // Phones run fragment shaders at medium precision unless told; distances in the fog and the
    // shadow lookup need high.
    return "#version 300 es\n"
           "precision highp float;\n"
           "precision highp int;\n"
           "precision highp sampler2D;\n"
           "precision highp sampler2DShadow;\n";
#else
    return "#version 330 core\n";
#endif
}

std::string ShaderSource::ForTarget(const char* body) {
    // GLSL allows only comments and white space before #version, so a version line in the body
    // must go before the header is added. A body that is just that line, without a newline,
    // becomes empty.
    if (std::strncmp(body, "#version", 8) == 0) {
        const char* end = std::strchr(body, '\n');
        body = end ? end + 1 : body + std::strlen(body);
    }
    return std::string(Header()) + body;
}

}  // namespace rh
