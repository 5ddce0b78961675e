#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

class Engine;

// A perspective camera looking along its object's +Z. The sky is a vertical gradient from
// skyHorizonColor to skyTopColor behind everything; distant geometry fades into fogColor
// between fogStart and fogEnd. The camera with the lowest depth among enabled ones draws
// (ties: the first found).
class Camera : public Behaviour {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    int depth = 0;
    Color backgroundColor{0.45f, 0.7f, 0.95f, 1.0f};  // used when the sky is off
    bool drawSky = true;
    Color skyTopColor{0.30f, 0.56f, 0.92f, 1.0f};
    Color skyHorizonColor{0.80f, 0.90f, 0.98f, 1.0f};
    bool fog = true;
    Color fogColor{0.80f, 0.90f, 0.98f, 1.0f};
    float fogStart = 60.0f;
    float fogEnd = 250.0f;

    static void Fields(FieldBinder<Camera>& f);
    bool WantsUpdate() const override { return false; }

    // Left-handed: X right, Y up, Z into the screen.
    glm::mat4 ViewMatrix() const;
    glm::mat4 ProjectionMatrix(float aspect) const;
    // Screen pixels with a lower-left origin and z the distance along the view.
    Vector3 WorldToScreenPoint(const Vector3& world, const Vector2& screen) const;

    // The camera that draws, or null.
    static Camera* Main(Engine& engine);
};

}  // namespace rh
