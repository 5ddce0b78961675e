#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/render/RenderMembership.h"

namespace rh {

// The sun: a directional light shining along its object's +Z. Lit faces get
// color * intensity by their angle to it, everything gets `ambient`; with shadows on, a
// shadow map covers shadowDistance around the camera's focus.
class Light : public Behaviour {
public:
    Color color{1.0f, 0.97f, 0.9f, 1.0f};
    float intensity = 1.0f;
    Color ambient{0.45f, 0.5f, 0.6f, 1.0f};
    bool shadows = true;
    float shadowStrength = 0.6f;   // 0 no darkening, 1 black
    float shadowDistance = 80.0f;  // half-size of the shadowed square, world units

    static void Fields(FieldBinder<Light>& f);
    bool WantsUpdate() const override { return false; }
    void OnEnable() override { listed_.Join(); }
    void OnDisable() override { listed_.Leave(); }
    Vector3 direction() const;  // the way the light travels, world space
    // The box the shadow map covers for a camera at camPos looking along camFwd.
    glm::mat4 ShadowViewProjection(const Vector3& camPos, const Vector3& camFwd) const;

private:
    RenderMembership<Light> listed_{*this};  // last: it leaves the render system first
};

}  // namespace rh
