#pragma once
#include <cstdint>

namespace rh {

// Frame timing. Scaled values follow timeScale; inside a fixed step deltaTime is the fixed step.
struct Time {
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    // The frame's real length, not capped: for play time counted against the wall clock.
    float realDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    double time = 0.0;          // scaled seconds since start
    double unscaledTime = 0.0;  // real seconds since start
    double fixedTime = 0.0;
    int64_t fixedStepCount = 0;  // fixed steps run so far; inside one, that step's number
    int64_t frameCount = 0;
    bool inFixedStep = false;
    // The longest frame the simulation accepts; a stall must not run hundreds of steps.
    float maximumDeltaTime = 0.1f;
};

}  // namespace rh
