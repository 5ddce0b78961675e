#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace rh {

class CarHelper;
class RangeSensor;
class Template;

// Dropped above a track piece: wanders until nothing is near it, waits out its timer, then
// leaves one coin three units below itself on the ground it found, and goes.
class CoinSensor : public Behaviour {
public:
    bool isTwoSides = false;
    int groundMask = 1;

    Ref<RangeSensor> sensor;
    Ref<GameObject> obstacle;
    const Template* coin = nullptr;
    bool isCoin = false;
    bool isGround = false;
    float timer = 0.0f;
    Vector3 correctPos{0.0f};
    Ref<GameObject> parent;
    Ref<CarHelper> carHelper;
    Ref<Transform> carPos;
    Vector3 distanceCar{0.0f};

    static constexpr float kRayLength = 10.0f;

    static void Fields(FieldBinder<CoinSensor>& f) {
        f("isTwoSides", &CoinSensor::isTwoSides);
        f("groundMask", &CoinSensor::groundMask);
    }

    void Start() override;
    void Update() override;

private:
    void TestGround();
    void PlaceCoin();
};

}  // namespace rh
