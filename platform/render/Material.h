#pragma once
#include <memory>
#include <string>

#include "platform/core/Math.h"

namespace rh {

class AssetDatabase;

// A surface: a colour lit by the sun, plus an optional emission that glows regardless of
// light. Loaded by asset path from "<path>.material" JSON:
//   {"color": [0.9, 0.1, 0.1], "emission": [0, 0, 0], "unlit": false}
class Material {
public:
    std::string name;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3 emission{0.0f};
    bool unlit = false;

    // Parses a material file; null with `error` naming the file and field.
    static std::unique_ptr<Material> Load(const std::string& file, const std::string& path,
                                          std::string& error);
    static void RegisterLoader(AssetDatabase& assets);
};

}  // namespace rh
