#pragma once
// Bullet's two-tree broadphase, able to take a collider that will not move straight into its
// fixed tree.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

namespace rh {

// Bullet puts every new proxy into its moving tree and, once it has stood still for two steps,
// moves it into the fixed one, one by one; a road of thousands of colliders paid for both
// inserts and a removal each. A proxy made after SettleNext() goes into the fixed tree at once,
// with the pairs it overlaps found as Bullet would find them. Should it move later, Bullet takes
// it back into the moving set by itself.
class SettlingBroadphase : public btDbvtBroadphase {
public:
    explicit SettlingBroadphase(btOverlappingPairCache* pairCache) : btDbvtBroadphase(pairCache) {}

    void SettleNext() { settleNext_ = true; }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                   int shapeType, void* userPtr, int collisionFilterGroup,
                                   int collisionFilterMask, btDispatcher* dispatcher) override;

private:
    btBroadphaseProxy* CreateSettled(const btVector3& aabbMin, const btVector3& aabbMax,
                                     void* userPtr, int collisionFilterGroup,
                                     int collisionFilterMask);

    bool settleNext_ = false;
};

}  // namespace rh
