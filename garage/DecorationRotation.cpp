/*
 * Turns by frame time, so the rate does not depend on frame rate: 15 degrees a second makes a full
 * turn in 24 s.
 */
#include "garage/DecorationRotation.h"

#include "platform/core/Engine.h"

namespace rh {

Quaternion DecorationRotation::rotationNow{1.0f, 0.0f, 0.0f, 0.0f};

void DecorationRotation::Start() {
    speed = kSpeed;
}

void DecorationRotation::Update() {
    transform().Rotate(Vector3(0.0f, 1.0f, 0.0f), speed * time().deltaTime, Space::Self);
    if (!isDecoration) rotationNow = transform().rotation();
}

}  // namespace rh
