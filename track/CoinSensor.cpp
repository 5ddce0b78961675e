#include "track/CoinSensor.h"

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RangeSensor.h"
#include "track/CoinDropQueue.h"

namespace rh {

void CoinSensor::Start() {
    sensor = gameObject().GetComponent<RangeSensor>();
    coin = engine().assets().Load<Template>("Coins/Coin");

    carHelper = engine().FindObjectOfType<ITrackCar>();
    if (carHelper) {
        carPos = &carHelper->CarTransform();
        distanceCar = transform().position() - carPos->position();
    } else {
        // Only pieces marked online-ready belong in scenes without the player's car.
        log().Warning("CoinSensor at " + gameObject().name + ": no CarHelper in the scene");
        distanceCar = transform().position();
    }
    isCoin = false;
    // The z difference is signed: a sensor at z 50 with the car at 0 waits 30 seconds, one at z
    // 100 waits 5. Without a car it is measured from the world origin.
    timer = distanceCar.z < 70.0f ? 30.0f : 5.0f;
}

void CoinSensor::Update() {
    if (isCoin) return;  // settled, waiting for its turn in the drop queue
    timer -= time().deltaTime;
    TestGround();

    obstacle = sensor ? sensor->Nearest() : nullptr;
    if (SteppedOffGround()) return;
    if (obstacle || (!groundBelow_ && timer <= 0.0f)) {
        // Bounds 10 inclusive and -10 exclusive: a jump of -9 ... 10.
        const float step = static_cast<float>(engine().random().Range(-9, 11));
        Vector3 p = transform().position();
        if (isTwoSides) {
            if (obstacle) log().Debug(obstacle->name);
            p.x += step;
        } else {
            p.z += step;
        }
        transform().SetPosition(p);
        return;
    }
    if (timer > 0.0f) return;
    SettleCoin();
}

// The walk ends only over the road: a jump that left the ground it had goes back to the last
// spot over ground (to jump again from there), and a sensor that has found no ground yet walks
// on when its time comes, as if it felt something. One that stays off the road for too long
// gives up without a coin.
bool CoinSensor::SteppedOffGround() {
    if (groundBelow_) return false;
    if (++offGroundSteps_ > kMaxOffGroundSteps) {
        log().Debug("CoinSensor at " + gameObject().name + ": no road under it, no coin");
        engine().Destroy(&gameObject());
        return true;
    }
    if (!isGround) return false;
    transform().SetPosition(lastGroundSpot_);
    return true;
}

void CoinSensor::TestGround() {
    auto* physics = engine().System<PhysicsWorld>();
    if (!physics) {
        groundBelow_ = true;  // nothing to look at: the sensor places where it stands
        return;
    }
    const Vector3 origin = transform().position();
    if (reuseGroundHit && GroundUnchanged(*physics, origin)) return;
    rayOrigin_ = origin;
    rayRevision_ = physics->geometryRevision();
    RaycastHit hit;
    groundBelow_ = physics->Raycast(origin, Vector3(0, -1, 0), kRayLength, groundMask, hit);
    if (groundBelow_) {
        parent = hit.gameObject;
        isGround = true;
        groundVersion_ = parent->transform().version();
        lastGroundSpot_ = origin;
    }
}

// Same origin, no collider added or removed since, and the ground hit has not moved.
bool CoinSensor::GroundUnchanged(const PhysicsWorld& physics, const Vector3& origin) const {
    // Until a first hit isGround is false, so the ray is cast every frame.
    return isGround && parent && origin == rayOrigin_ &&
           physics.geometryRevision() == rayRevision_ &&
           parent->transform().version() == groundVersion_;
}

// The spot is fixed now; the coin is built when the queue gives the turn.
void CoinSensor::SettleCoin() {
    correctPos = transform().position() - Vector3(0, 3, 0);
    isCoin = true;
    if (isGround && parent) {
        const Transform& ground = parent->transform();
        settledGroundVersion_ = ground.version();
        // The very terms a parenting that keeps the world pose computes.
        coinLocalPos_ = ground.InverseTransformPoint(correctPos);
        coinLocalRot_ = glm::inverse(ground.rotation()) * Quaternion(1, 0, 0, 0);
    }
    CoinDropQueue::Of(engine()).Drop(*this);
}

GameObject* CoinSensor::PlaceCoin() {
    GameObject* copy =
        coin ? engine().Instantiate(*coin, correctPos, Quaternion(1, 0, 0, 0)) : nullptr;
    if (copy && isGround && parent) {
        Transform& ground = parent->transform();
        if (ground.version() == settledGroundVersion_) {
            copy->transform().SetParent(&ground, true);
        } else {
            copy->transform().SetParent(&ground, false);
            copy->transform().SetLocalPosition(coinLocalPos_);
            copy->transform().SetLocalRotation(coinLocalRot_);
        }
    }
    engine().Destroy(&gameObject());
    return copy;
}

}  // namespace rh
