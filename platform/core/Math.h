#pragma once
// Math types shared by the whole engine: X right, Y up, Z forward (down the road).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace rh {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Color = glm::vec4;

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

// Rotation from Euler degrees, applied Z first, then X, then Y (about the parent's axes).
Quaternion EulerDegrees(const Vector3& degrees);
inline Quaternion EulerDegrees(float x, float y, float z) { return EulerDegrees(Vector3(x, y, z)); }
// The inverse of EulerDegrees, each angle in [0, 360).
Vector3 ToEulerDegrees(const Quaternion& q);
// Rotation whose +Z looks along `forward` with `up` as close to up as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3(0, 1, 0));
// Turns `from` towards `to` by at most `maxDegrees`.
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
float AngleDegrees(const Quaternion& a, const Quaternion& b);

inline Vector3 Forward() { return {0, 0, 1}; }
inline Vector3 Up() { return {0, 1, 0}; }
inline Vector3 Right() { return {1, 0, 0}; }

float Clamp01(float v);
float Lerp(float a, float b, float t);  // t clamped to [0, 1]
float MoveTowards(float current, float target, float maxDelta);

}  // namespace rh
