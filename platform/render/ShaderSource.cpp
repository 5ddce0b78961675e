#include "platform/render/ShaderSource.h"

#include <cstring>

namespace rh {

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
    if (std::strncmp(body, "#version", 8) == 0) {
        const char* end = std::strchr(body, '\n');
        body = end ? end + 1 : body + std::strlen(body);
    }
    return std::string(Header()) + body;
}

}  // namespace rh
