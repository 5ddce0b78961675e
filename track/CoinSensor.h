#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "track/ITrackCar.h"

namespace rh {

class PhysicsWorld;
class RangeSensor;
class Template;

// Dropped above a track piece: wanders until nothing is near it, waits out its timer, then
// leaves one coin three units below itself on the ground it found, and goes. The coin is
// handed to the scene's CoinDropQueue, which may build it a few frames later: it lies where it
// would have lain on the frame the sensor was ready, on the ground as it stood then.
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
    Ref<ITrackCar> carHelper;
    Ref<Transform> carPos;
    Vector3 distanceCar{0.0f};

    static constexpr float kRayLength = 10.0f;
    // Standing still over ground that has not changed, the ray would find the same spot, so
    // it is not cast again. Off, the ray is cast every frame.
    bool reuseGroundHit = true;

    static void Fields(FieldBinder<CoinSensor>& f) {
        f("isTwoSides", &CoinSensor::isTwoSides);
        f("groundMask", &CoinSensor::groundMask);
    }

    void Start() override;
    void Update() override;
    // Builds the coin the sensor settled on (null without a coin template), and removes the
    // sensor.
    GameObject* PlaceCoin();
    // The coin's spin speed, once the drop queue has drawn it.
    float coinSpeed = 0.0f;
    bool coinSpeedDrawn = false;

private:
    void TestGround();
    bool SteppedOffGround();
    bool GroundUnchanged(const PhysicsWorld& physics, const Vector3& origin) const;
    void SettleCoin();

    Vector3 rayOrigin_{0.0f};
    uint64_t rayRevision_ = 0;
    uint64_t groundVersion_ = 0;
    // The coin's pose on its ground when the sensor settled, for a ground that moved since.
    uint64_t settledGroundVersion_ = 0;
    Vector3 coinLocalPos_{0.0f};
    Quaternion coinLocalRot_{1, 0, 0, 0};
    bool groundBelow_ = false;  // the ray hit at the sensor's present spot
    Vector3 lastGroundSpot_{0.0f};
    int offGroundSteps_ = 0;
    static constexpr int kMaxOffGroundSteps = 3000;
};

}  // namespace rh
