#pragma once
#include "platform/core/Behaviour.h"

namespace rh {

class Engine;
class GameObject;

// A small banner telling the player that progress cannot be saved right now. It sits above
// the scenes' panels, lets every pointer through, survives scene loads and goes by itself
// after a few seconds of real time.
class SaveNotice : public Behaviour {
public:
    static GameObject* Open(Engine& engine);
    void Update() override;

    static constexpr const char* kRootName = "Save Notice";
    static constexpr const char* kMessage = "Progress cannot be saved right now";
    static constexpr float kSeconds = 6.0f;

private:
    float remaining_ = kSeconds;
};

}  // namespace rh
