#pragma once
#include <memory>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/core/EngineContent.h"

namespace rh {

// An engine's content read from its asset folder (the "assets" setting, by default the
// source tree's assets/): templates and scenes built by the scene builder.
class AssetContent : public EngineContent {
public:
    explicit AssetContent(Engine& engine);
    static std::unique_ptr<EngineContent> Make(Engine& engine);

    AssetDatabase& assets() override { return assets_; }
    ComponentRegistry& registry() override { return registry_; }
    GameObject* Spawn(const Template& t, const Vector3* position, const Quaternion* rotation,
                      Transform* parent) override;
    SceneBuild BuildScene(int index, const std::function<void()>& replaceCurrent,
                          std::string& error) override;

private:
    Engine& engine_;
    AssetDatabase assets_;
    ComponentRegistry registry_;
};

}  // namespace rh
