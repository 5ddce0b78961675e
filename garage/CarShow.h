#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

// Where a car stands when the garage shows it; set on each display template.
class CarShow : public Behaviour {
public:
    Vector3 pos{0.0f, 0.0f, 0.0f};

    static void Fields(FieldBinder<CarShow>& f) { f("pos", &CarShow::pos); }
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
