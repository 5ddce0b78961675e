#include "track/WaypointSystem.h"

#include "platform/core/Engine.h"

namespace rh {

void WaypointSystem::Start() {
    StartCoroutine(FindCarHelper());
}

// The car is spawned after the track is built, so the path looks for it a little later.
Task WaypointSystem::FindCarHelper() {
    co_await Wait(0.5f);
    carHelper = FindHelper();
    log().Debug(carHelper ? "Car Helper Found" : "Car Not Found");
}

ITrackCar* WaypointSystem::FindHelper() const {
    return engine().FindObjectOfType<ITrackCar>();
}

Transform* WaypointSystem::GetNextWaypoint(Transform* currentPoint) {
    Transform& path = transform();
    if (!currentPoint) return path.GetChild(0);
    int i = currentPoint->GetSiblingIndex();
    if (i < path.childCount() - 1) return path.GetChild(i + 1);
    if (carHelper) carHelper->SwitchWaypoints(false);
    return nullptr;
}

void WaypointSystem::DoWaypoint() {
    if (carHelper) carHelper->SwitchWaypoints(true);
}

}  // namespace rh
