// Keeping Bullet's broadphase trees shallow. A road arrives as thousands of static colliders
// added in road order; Bullet inserts each into its tree next to the previous one, which
// grows the tree into a chain as long as the road (every ray and insert then walks it), and
// two steps later moves every one of them, again one by one, into its set of fixed leaves.
#include <algorithm>
#include <utility>

#include "platform/physics/bullet/BulletWorldImpl.h"
#include "platform/physics/bullet/SettlingBroadphase.h"

namespace rh {

namespace {

// Bullet's stage lists: doubly linked through links[0] (previous) and links[1] (next).
void Prepend(btDbvtProxy* p, btDbvtProxy*& list) {
    p->links[0] = nullptr;
    p->links[1] = list;
    if (list) list->links[0] = p;
    list = p;
}

// Adds a pair for every leaf that overlaps the new one (itself excepted).
struct PairFinder : btDbvt::ICollide {
    btDbvtBroadphase& broadphase;
    btDbvtProxy* proxy;
    PairFinder(btDbvtBroadphase& b, btDbvtProxy* p) : broadphase(b), proxy(p) {}
    void Process(const btDbvtNode* leaf) override {
        if (leaf == proxy->leaf) return;
        auto* other = static_cast<btDbvtProxy*>(leaf->data);
        btDbvtProxy* first = proxy;
        btDbvtProxy* second = other;
        if (first->m_uniqueId > second->m_uniqueId) std::swap(first, second);
        broadphase.m_paircache->addOverlappingPair(first, second);
        ++broadphase.m_newpairs;
    }
};

}  // namespace

btBroadphaseProxy* SettlingBroadphase::createProxy(const btVector3& aabbMin,
                                                   const btVector3& aabbMax, int shapeType,
                                                   void* userPtr, int collisionFilterGroup,
                                                   int collisionFilterMask,
                                                   btDispatcher* dispatcher) {
    if (!settleNext_)
        return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr,
                                             collisionFilterGroup, collisionFilterMask, dispatcher);
    settleNext_ = false;
    return CreateSettled(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
}

btBroadphaseProxy* SettlingBroadphase::CreateSettled(const btVector3& aabbMin,
                                                     const btVector3& aabbMax, void* userPtr,
                                                     int collisionFilterGroup,
                                                     int collisionFilterMask) {
    // Freed by Bullet's destroyProxy, as it frees its own.
    void* mem = btAlignedAlloc(sizeof(btDbvtProxy), 16);
    auto* proxy =
        new (mem) btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    const btDbvtVolume volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
    proxy->stage = STAGECOUNT;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = m_sets[1].insert(volume, proxy);
    Prepend(proxy, m_stageRoots[STAGECOUNT]);
    if (!m_deferedcollide) {
        PairFinder finder(*this, proxy);
        m_sets[0].collideTV(m_sets[0].m_root, volume, finder);
        m_sets[1].collideTV(m_sets[1].m_root, volume, finder);
    }
    return proxy;
}

// Rebuilds both trees top-down once kRebalanceMinimum new colliders have come in since they
// were last balanced; while a bulk is still arriving, only once it has added a quarter, so the
// bulk costs O(n log n) and the trees are O(log n) deep when it is in. Leaves Bullet moves
// between its trees, or that move, leave them as they are.
void BulletPhysicsWorld::Impl::KeepTreesBalanced(bool bulkArriving) {
    if (addedSinceBalanced < kRebalanceMinimum) return;
    const int leaves = broadphase->m_sets[0].m_leaves + broadphase->m_sets[1].m_leaves;
    if (bulkArriving && addedSinceBalanced * 4 < leaves) return;
    broadphase->m_sets[0].optimizeTopDown(kBottomUpBelow);
    broadphase->m_sets[1].optimizeTopDown(kBottomUpBelow);
    addedSinceBalanced = 0;
}

int BulletPhysicsWorld::Impl::BroadphaseDepth() const {
    return std::max(btDbvt::maxdepth(broadphase->m_sets[0].m_root),
                    btDbvt::maxdepth(broadphase->m_sets[1].m_root));
}

}  // namespace rh
