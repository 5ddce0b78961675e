#pragma once
#include <vector>

#include "platform/core/Behaviour.h"

namespace rh {

class Template;

// Drops one decorative car, picked at random from "Car Decoration", at its own place.
class CarDecoration : public Behaviour {
public:
    static constexpr const char* kFolder = "Car Decoration";

    std::vector<const Template*> cars;

    void Start() override;
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
