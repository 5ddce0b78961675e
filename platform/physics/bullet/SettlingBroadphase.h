#pragma once
// Bullet's two-tree broadphase, able to take a collider that will not move straight into its
// fixed tree, and a bulk of new colliders in one pass.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <vector>

namespace rh {

// Bullet puts every new proxy into its moving tree and, once it has stood still for two steps,
// moves it into the fixed one, one by one; a road of thousands of colliders paid for both
// inserts and a removal each. A proxy made after SettleNext() goes into the fixed tree at once,
// with the pairs it overlaps found as Bullet would find them. Should it move later, Bullet takes
// it back into the moving set by itself.
//
// Between BeginBulk and EndBulk new proxies wait outside the trees. EndBulk puts them in, each
// tree rebuilt top-down in one pass when the bulk is a good part of it, and finds their pairs
// once: a still proxy's pairs with the still ones are never searched, as such pairs are never
// wanted. Anything that needs the trees meanwhile (a query, a step, a move or removal of a
// waiting proxy) puts the waiting ones in first.
class SettlingBroadphase : public btDbvtBroadphase {
public:
    explicit SettlingBroadphase(btOverlappingPairCache* pairCache) : btDbvtBroadphase(pairCache) {
        // Bullet re-sorts a hundredth of the fixed tree every step after anything settles into
        // it (a road's worth of passes for a coin); it is built balanced here, so one pass a
        // step will do.
        m_fupdates = 0;
    }

    void SettleNext() { settleNext_ = true; }
    void BeginBulk() { bulk_ = true; }
    void EndBulk() {
        Flush();
        bulk_ = false;
    }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                   int shapeType, void* userPtr, int collisionFilterGroup,
                                   int collisionFilterMask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                 btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                 const btVector3& aabbMax) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                  btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    int waiting() const { return int(waiting_.size()); }

private:
    btDbvtProxy* NewProxy(const btVector3& aabbMin, const btVector3& aabbMax, void* userPtr,
                          int collisionFilterGroup, int collisionFilterMask, bool still);
    void FindPairs(btDbvtProxy* proxy);
    void Flush();
    void Place(btDbvt& tree, const std::vector<btDbvtProxy*>& arrivals);
    void AddPair(btDbvtProxy* a, btDbvtProxy* b);
    bool IsStill(const btDbvtProxy* p) const;
    bool IsWaiting(const btDbvtProxy* p) const;
    void Mark(std::vector<char>& flags, const btDbvtProxy* p, bool on);

    bool settleNext_ = false;
    bool bulk_ = false;
    std::vector<btDbvtProxy*> waiting_;
    // By unique id (never reused within a world): made as a still proxy; waiting for EndBulk.
    std::vector<char> still_;
    std::vector<char> waitingFlag_;
};

}  // namespace rh
