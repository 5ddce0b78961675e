#pragma once
// Engine-internal: the broadphase's list of overlapping pairs.
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace rh {

// Taking an object out of Bullet scans every pair of the world twice, so removing many one by
// one costs objects x pairs. A batch drops all its objects' pairs in one pass first and then
// tells the cache that those objects have none left, which skips both scans.
class BatchPairCache : public btHashedOverlappingPairCache {
public:
    // Removes in one pass every pair `gone` says yes to, then lets removals skip their scans
    // until EndBatch.
    template <class Gone>
    void BeginBatch(Gone gone, btDispatcher* dispatcher) {
        struct Callback : btOverlapCallback {
            Gone& gone;
            explicit Callback(Gone& g) : gone(g) {}
            bool processOverlap(btBroadphasePair& pair) override { return gone(pair); }
        } callback(gone);
        processAllOverlappingPairs(&callback, dispatcher);
        batch_ = true;
    }
    void EndBatch() { batch_ = false; }

    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
        if (!batch_) btHashedOverlappingPairCache::cleanProxyFromPairs(proxy, dispatcher);
    }
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy,
                                               btDispatcher* dispatcher) override {
        if (!batch_)
            btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, dispatcher);
    }

private:
    bool batch_ = false;
};

}  // namespace rh
