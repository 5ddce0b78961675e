#pragma once
#include <memory>
#include <string>

namespace rh {

class AssetDatabase;

// One shader stage's text, an asset ("Shaders/Mesh.vert" is Shaders/Mesh.vert.glsl). Shaders
// are written once, without a version line: each target's header (version and default
// precision) goes in front when they are compiled. A source that still starts with its own
// version line has that line replaced.
class ShaderSource {
public:
    std::string body;

    static std::unique_ptr<ShaderSource> Load(const std::string& file, const std::string& path,
                                              std::string& error);
    static void RegisterLoader(AssetDatabase& assets);

    std::string ForTarget() const { return ForTarget(body.c_str()); }
    static std::string ForTarget(const char* body);
    static const char* Header();
};

}  // namespace rh
