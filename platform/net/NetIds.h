#pragma once

#include <cstdint>

namespace rh {

// Network view ids: a spawned object's id is its owner's actor number times kViewIdsPerActor
// plus a number the owner counts up, so the server can check who may speak for a view without
// a round trip. Ids below kViewIdsPerActor belong to objects placed in the scene.
struct NetIds {
    static constexpr std::int32_t kViewIdsPerActor = 100000;
    static constexpr std::int32_t kMaxActorNumber = INT32_MAX / kViewIdsPerActor - 1;
    // Scene views without an explicit id are numbered from here in creation order.
    static constexpr std::int32_t kFirstAutoSceneId = kViewIdsPerActor / 2;

    static constexpr std::int32_t OwnerOf(std::int32_t viewId) { return viewId / kViewIdsPerActor; }
    static constexpr bool IsSceneView(std::int32_t viewId) {
        return viewId > 0 && viewId < kViewIdsPerActor;
    }
};

}  // namespace rh
