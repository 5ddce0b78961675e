#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/render/Material.h"

namespace rh {

// Draws the object's MeshFilter mesh with a material, tinted by `color` (white keeps the
// material's colour). Switch it off with SetEnabled(false); swap the material at any time.
class MeshRenderer : public Behaviour {
public:
    const Material* material = nullptr;  // null: plain white
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool castShadows = true;
    bool receiveShadows = true;

    ~MeshRenderer() override;
    static void Fields(FieldBinder<MeshRenderer>& f);
    bool WantsUpdate() const override { return false; }
    // Enabled renderers are listed with the render system; disabled ones cost a frame nothing.
    void OnEnable() override;
    void OnDisable() override;

    void SetMaterial(const Material* m) { material = m; }
    // The colour drawn: material colour times tint.
    Color finalColor() const;
    Vector3 emission() const;

    int indexSlot = -1;  // engine-internal: the render index's slot while listed
};

}  // namespace rh
