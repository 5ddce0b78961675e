/*
 * Joins an engine to its asset folder: the constructor points the database at the root, and
 * spawning and scene building go to a scene builder made for that one call.
 */
#include "platform/assets/AssetContent.h"

#include "platform/assets/SceneBuilder.h"
#include "platform/core/Engine.h"

namespace rh {

AssetContent::AssetContent(Engine& engine) : engine_(engine), assets_(engine) {
    assets_.SetRoot(engine.settings().Get("assets", std::string(ROADHOP_SOURCE_DIR) + "/assets"));
}

std::unique_ptr<EngineContent> AssetContent::Make(Engine& engine) {
    return std::make_unique<AssetContent>(engine);
}

GameObject* AssetContent::Spawn(const Template& t, const Vector3* position,
                                const Quaternion* rotation, Transform* parent) {
    return SceneBuilder(engine_).Spawn(t, position, rotation, parent);
}

EngineContent::SceneBuild AssetContent::BuildScene(int index,
                                                   const std::function<void()>& replaceCurrent,
                                                   std::string& error) {
    // The database owns and keeps this document, so building the same index again reads no file. A
    // null here comes with `error` set and before the builder sees `replaceCurrent`.
    const nlohmann::json* doc = assets_.LoadSceneDocument(index, error);
    if (!doc) return SceneBuild::Unreadable;
    if (!SceneBuilder(engine_).BuildScene(*doc, assets_.ScenePath(index), replaceCurrent))
        return SceneBuild::Rejected;
    return SceneBuild::Built;
}

}  // namespace rh
