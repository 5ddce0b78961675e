/*
 * Places a coin sensor above the piece when it starts, with height and sideways offset chosen from
 * the piece's flags. Online-ready pieces drop none.
 */
#include "track/MapObject.h"

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "track/CoinSensor.h"

namespace rh {

void MapObject::Start() {
    if (isOnlineReady) return;
    if (isShaft) {
        randomX = 0;
        hight = 11.0f;
    } else {
        hight = 5.95f;
        // The offset is a whole number from -5 to 4, as the upper bound is exclusive.
        randomX = isCircle ? 0 : engine().random().Range(-5, 5);
    }
    firstPos = transform().position() + Vector3(static_cast<float>(randomX), hight, 0.0f);

    sensor = engine().assets().Load<Template>("Coins/Sensor 1");
    if (!sensor) {
        log().Error("MapObject on " + gameObject().name + ": no coin sensor \"Coins/Sensor 1\"");
        return;
    }
    GameObject* copy = engine().Instantiate(*sensor, firstPos, Quaternion(1, 0, 0, 0));
    if (!copy) return;
    // CoinSensor reads this flag in Update, to hop along x instead of z.
    if (isTwoSides)
        if (auto* s = copy->GetComponent<CoinSensor>()) s->isTwoSides = true;
}

MapObject* MapObject::PieceOf(GameObject& go) {
    return go.GetComponentInParent<MapObject>();
}

}  // namespace rh
