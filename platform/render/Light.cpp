/*
 * Lists the sun's settings for the field binder and derives from them the light's direction and
 * the matrix for its shadow map.
 */
#include "platform/render/Light.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Transform.h"

namespace rh {

void Light::Fields(FieldBinder<Light>& f) {
    f("color", &Light::color);
    f("intensity", &Light::intensity, FieldRange::AtLeast(0));
    f("ambient", &Light::ambient);
    f("shadows", &Light::shadows);
    f("shadowStrength", &Light::shadowStrength, FieldRange::Between(0, 1));
    f("shadowDistance", &Light::shadowDistance, FieldRange::AtLeast(0));
}

Vector3 Light::direction() const {
    return glm::normalize(transform().forward());
}

glm::mat4 Light::ShadowViewProjection(const Vector3& camPos, const Vector3& camFwd) const {
    // With the default 80, s is 40: the box is 80 wide, centred 40 ahead of the camera, and the
    // eye sits 160 behind that centre with the far plane at 320.
    const float s = std::max(shadowDistance, 1.0f) * 0.5f;
    const Vector3 focus = camPos + camFwd * s;
    const Vector3 dir = direction();
    // lookAtLH breaks down when up is parallel to the view, so a nearly vertical sun uses Z
    // instead.
    const Vector3 up = std::abs(dir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    const glm::mat4 view = glm::lookAtLH(focus - dir * (s * 4.0f), focus, up);
    return glm::orthoLH_NO(-s, s, -s, s, 0.1f, s * 8.0f) * view;
}

}  // namespace rh
