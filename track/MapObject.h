#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

namespace rh {

class Template;

// The flags of a track piece, and the coin sensor it drops when it starts.
class MapObject : public Behaviour {
public:
    bool isOnlineReady = false;
    bool isShaft = false;
    bool isTwoSides = false;
    bool isCircle = false;

    const Template* sensor = nullptr;
    Vector3 firstPos{0.0f};
    int randomX = 0;
    float hight = 0.0f;

    static void Fields(FieldBinder<MapObject>& f) {
        f("isOnlineReady", &MapObject::isOnlineReady);
        f("isShaft", &MapObject::isShaft);
        f("isTwoSides", &MapObject::isTwoSides);
        f("isCircle", &MapObject::isCircle);
    }

    void Start() override;
    bool WantsUpdate() const override { return false; }

    // The piece an object belongs to: the nearest MapObject on it or above it, or null.
    static MapObject* PieceOf(GameObject& go);
};

}  // namespace rh
