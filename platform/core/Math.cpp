/*
 * Converts between Euler angles and quaternions, builds and compares rotations, and steps
 * rotations and plain numbers towards a target. EulerDegrees and ToEulerDegrees must agree on one
 * rotation order, so a change to one needs the other changed too.
 */
#include "platform/core/Math.h"

#include <algorithm>
#include <cmath>

namespace rh {

Quaternion EulerDegrees(const Vector3& d) {
    Quaternion qx = glm::angleAxis(d.x * kDeg2Rad, Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(d.y * kDeg2Rad, Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(d.z * kDeg2Rad, Vector3(0, 0, 1));
    return qy * qx * qz;
}

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which has to become 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

// The same rotation may come back as other angles, because asin keeps x within 90 degrees of zero:
// (100, 0, 0) returns as (80, 180, 180).
Vector3 ToEulerDegrees(const Quaternion& q) {
    // For R = Ry * Rx * Rz: R[1][2] = -sin x, R[1][0] / R[1][1] give z, R[0][2] / R[2][2] give y.
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    auto at = [&](int row, int col) { return m[col][row]; };  // glm is column-major
    float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {
        // Close to straight up or down, y and z turn about the same axis and cannot be told apart,
        // so z is set to 0 and y takes the whole turn.
        y = std::atan2(-at(2, 0), at(0, 0));
        z = 0.0f;
    }
    return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    if (glm::dot(forward, forward) < 1e-12f) return Quaternion(1, 0, 0, 0);
    Vector3 f = glm::normalize(forward);
    Vector3 u = up;
    // An `up` parallel to f would give a zero cross product, so another axis stands in: Y, or Z
    // when f itself is near vertical.
    if (std::fabs(glm::dot(f, glm::normalize(u))) > 0.9999f) u = std::fabs(f.y) < 0.9f ? Up() : Forward();
    Vector3 r = glm::normalize(glm::cross(u, f));
    Vector3 realUp = glm::cross(f, r);
    glm::mat3 m(r, realUp, f);  // columns: the rotated X, Y and Z axes
    return glm::normalize(glm::quat_cast(m));
}

float AngleDegrees(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, hence the absolute value; the cap keeps rounding from
    // pushing acos out of its domain.
    float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return 2.0f * std::acos(d) * kRad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = AngleDegrees(from, to);
    if (angle <= 1e-6f) return to;
    // For rotations 90 degrees apart and a limit of 30, t is 1/3; the cap at 1 prevents overshoot.
    float t = std::min(1.0f, maxDegrees / angle);
    return glm::slerp(from, to, t);
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float MoveTowards(float current, float target, float maxDelta) {
    // Returning the target itself avoids stepping past it: from 0 to 10 by 3 gives 3, 6, 9, 10.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

}  // namespace rh
