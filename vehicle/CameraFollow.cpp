/*
 * Keeps the camera at a fixed offset from the car. Start schedules SetCamera, which finds the car
 * and lets StartFollowing store the offset; until then FixedUpdate and SnapBehindCar do nothing.
 */
#include "vehicle/CameraFollow.h"

#include "platform/core/Engine.h"
#include "vehicle/RotationBlend.h"

namespace rh {

// The level spawns the car in its own start; give it a moment before looking for it.
void CameraFollow::Start() {
    Invoke(&CameraFollow::SetCamera, 0.2f);
}

void CameraFollow::SetCamera() {
    player = engine().FindWithTag("Player");
    if (!player) return;
    carTransform = &player->transform();
    StartFollowing();
}

void CameraFollow::StartFollowing() {
    Vector3 c = carTransform->position();
    initialCameraPosition = Vector3(c.x, c.y + offsetY, c.z - offsetZ);
    initialCarPosition = c;
    // With offsetY 5 and offsetZ 10 this is (0, 5, -10), wherever the car stands.
    absoluteInitCameraPosition = initialCameraPosition - initialCarPosition;
    isStarted = true;
}

void CameraFollow::SnapBehindCar() {
    if (!isStarted || !carTransform) return;
    Transform& self = transform();
    const Vector3 car = carTransform->position();
    self.SetPosition(car + absoluteInitCameraPosition);
    // Aimed from the position just set, so the move must come first.
    self.SetRotation(LookRotation(car - self.position(), Vector3(0.0f, 1.0f, 0.0f)));
}

void CameraFollow::FixedUpdate() {
    if (!isStarted || !carTransform) return;
    const float dt = time().deltaTime;
    Transform& self = transform();
    Vector3 car = carTransform->position();
    Vector3 camera = self.position();

    Quaternion look = LookRotation(car - camera, Vector3(0.0f, 1.0f, 0.0f));
    self.SetRotation(BlendRotation(self.rotation(), look, lookSpeed * dt));

    Vector3 goal = car + absoluteInitCameraPosition;
    // At followSpeed 2, a 0.02 s step closes 4% of the gap; the clamp keeps a long step from
    // overshooting.
    float t = Clamp01(followSpeed * dt);
    self.SetPosition(camera + (goal - camera) * t);
}

}  // namespace rh
