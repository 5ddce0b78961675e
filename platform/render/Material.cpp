/*
 * Turns a material's JSON file into a Material and registers that loader for the .material
 * extension. Loading stops at the first problem and returns null, with the file named in the
 * error, so a caller gets either a whole material or none.
 */
#include "platform/render/Material.h"

#include <nlohmann/json.hpp>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/FieldCodec.h"
#include "platform/core/DataLimits.h"

namespace rh {

std::unique_ptr<Material> Material::Load(const std::string& file, const std::string& path,
                                         std::string& error) {
    std::string text;
    if (!DataLimits::ReadFile(file, text, error) || !DataLimits::CheckTextDepth(text, error)) {
        error = file + ": " + error;
        return nullptr;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // check catches.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = file + ": not a JSON object";
        return nullptr;
    }
    auto m = std::make_unique<Material>();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path becomes
    // the name. A "name" field in the file replaces it.
    m->name = path.substr(path.find_last_of('/') + 1);
    BindContext ctx;
    ctx.file = file;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        try {
            if (it.key() == "color") {
                FieldCodec<Vector4>::Read(it.value(), ctx, m->color);
            } else if (it.key() == "emission") {
                // Emission is read through the same four-component codec as color, then its fourth
                // component is dropped.
                Vector4 e;
                FieldCodec<Vector4>::Read(it.value(), ctx, e);
                m->emission = Vector3(e);
            } else if (it.key() == "unlit") {
                FieldCodec<bool>::Read(it.value(), ctx, m->unlit);
            } else if (it.key() == "name") {
                FieldCodec<std::string>::Read(it.value(), ctx, m->name);
            } else {
                // A misspelt key fails the load instead of quietly leaving a default in place.
                throw BindError("unknown field");
            }
        } catch (const BindError& e) {
            error = file + ": field \"" + it.key() + "\": " + e.what();
            return nullptr;
        }
    }
    return m;
}

void Material::RegisterLoader(AssetDatabase& assets) {
    assets.RegisterLoader<Material>({".material"}, &Material::Load);
}

}  // namespace rh
