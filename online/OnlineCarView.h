#pragma once
#include <cstdint>

#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class MyCarController;
class NetworkView;

// Makes a mirror look like the real car. The owner sends what the eye needs, only when it
// changes and at most ten times a second: the front wheels' steer angle and whether smoke and
// skid marks are on ("CarView"). Each mirror rolls its wheels from the motion it already
// follows, steers them toward the last angle received and switches its effects to match.
class OnlineCarView : public Behaviour {
public:
    void Awake() override;
    void Start() override;
    void Update() override;

    // Remote call "CarView": steer angle in tenths of a degree; bit 0 smoke, bit 1 skid marks.
    void CarView(int steerTenths, int effects);

    static constexpr float kSendPeriod = 0.1f;
    static constexpr int kSmoke = 1;
    static constexpr int kSkids = 2;
    static constexpr int kMaxSteerTenths = 900;

    int shownEffects() const { return effects_; }

private:
    void SendView();
    void ShowEffects(int effects);
    void PlaceWheels(float dt);

    Ref<MyCarController> car_;
    Ref<NetworkView> view_;
    bool mirror_ = false;
    int sentSteer_ = 0;
    int sentEffects_ = -1;  // nothing sent yet
    float targetSteer_ = 0.0f;
    float steer_ = 0.0f;
    float spin_ = 0.0f;  // radians
    int effects_ = 0;
};

}  // namespace rh
