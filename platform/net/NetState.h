#pragma once

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace rh {

// One sample of a networked object's motion, sent by its owner and interpolated by mirrors.
struct NetState {
    std::int32_t time = 0;  // the owner's clock, milliseconds
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
};

}  // namespace rh
