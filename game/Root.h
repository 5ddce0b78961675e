#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

// Marks a hand-placed track root; its length is set in the scene and read by nothing.
class Root : public Behaviour {
public:
    int mapLength = 0;

    static void Fields(FieldBinder<Root>& f) { f("mapLength", &Root::mapLength); }
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
