/*
 * Turns a camera's settings and transform into left-handed view and projection matrices, maps
 * world points to screen pixels through both, and picks the main camera.
 */
#include "platform/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Transform.h"

namespace rh {

void Camera::Fields(FieldBinder<Camera>& f) {
    f("fieldOfView", &Camera::fieldOfView, FieldRange::Between(1, 179));
    f("nearClipPlane", &Camera::nearClipPlane, FieldRange::Above(0));
    f("farClipPlane", &Camera::farClipPlane, FieldRange::Above(0));
    f("depth", &Camera::depth);
    f("backgroundColor", &Camera::backgroundColor);
    f("drawSky", &Camera::drawSky);
    f("skyTopColor", &Camera::skyTopColor);
    f("skyHorizonColor", &Camera::skyHorizonColor);
    f("fog", &Camera::fog);
    f("fogColor", &Camera::fogColor);
    f("fogStart", &Camera::fogStart);
    f("fogEnd", &Camera::fogEnd);
}

glm::mat4 Camera::ViewMatrix() const {
    const Transform& t = transform();
    Vector3 eye = t.position();
    return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    // Limits the planes at the point of use: far ends up at least 0.01 beyond near, so the
    // projection never divides by zero.
    float nearP = std::max(nearClipPlane, 0.001f);
    float farP = std::max(farClipPlane, nearP + 0.01f);
    return glm::perspectiveLH_NO(glm::radians(glm::clamp(fieldOfView, 1.0f, 179.0f)),
                                 std::max(aspect, 0.01f), nearP, farP);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world, const Vector2& screen) const {
    glm::vec4 view = ViewMatrix() * glm::vec4(world, 1.0f);
    glm::vec4 clip = ProjectionMatrix(screen.x / std::max(screen.y, 1.0f)) * view;
    // In the plane of the eye the division has no result, so only the depth is kept.
    if (std::abs(clip.w) < 1e-6f) return {0.0f, 0.0f, view.z};
    Vector3 ndc = Vector3(clip) / clip.w;
    // An ndc of (0, 0) on a 1920 x 1080 screen gives (960, 540). A negative z means the point is
    // behind the camera.
    return {(ndc.x * 0.5f + 0.5f) * screen.x, (ndc.y * 0.5f + 0.5f) * screen.y, view.z};
}

Camera* Camera::Main(Engine& engine) {
    Camera* best = nullptr;
    // The lowest depth wins, a tie keeps the first found, and null means none is enabled.
    for (Camera* c : engine.FindObjectsOfType<Camera>())
        if (c->enabled() && (!best || c->depth < best->depth)) best = c;
    return best;
}

}  // namespace rh
