// Keeping Bullet's broadphase trees shallow. A road arrives as thousands of static colliders
// added in road order; Bullet inserts each into its tree next to the previous one, which
// grows the tree into a chain as long as the road (every ray and insert then walks it), and
// two steps later moves every one of them, again one by one, into its set of fixed leaves.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>

#include "platform/physics/bullet/BulletWorldImpl.h"

namespace rh {

namespace {

// Bullet's stage lists: doubly linked through links[0] (previous) and links[1] (next).
void Unlink(btDbvtProxy* p, btDbvtProxy*& list) {
    if (p->links[0])
        p->links[0]->links[1] = p->links[1];
    else
        list = p->links[1];
    if (p->links[1]) p->links[1]->links[0] = p->links[0];
}

void Prepend(btDbvtProxy* p, btDbvtProxy*& list) {
    p->links[0] = nullptr;
    p->links[1] = list;
    if (list) list->links[0] = p;
    list = p;
}

}  // namespace

// Puts a collider that does not move straight into the fixed set, as Bullet would once it had
// stood still for two steps. Its pairs were found when it was added; should it move later,
// Bullet takes it back into the moving set by itself.
void BulletPhysicsWorld::Impl::SettleStatic(btCollisionObject& obj) {
    auto* p = static_cast<btDbvtProxy*>(obj.getBroadphaseHandle());
    if (!p || p->stage == btDbvtBroadphase::STAGECOUNT) return;
    btDbvtBroadphase& bp = *broadphase;
    Unlink(p, bp.m_stageRoots[p->stage]);
    Prepend(p, bp.m_stageRoots[btDbvtBroadphase::STAGECOUNT]);
    bp.m_sets[0].remove(p->leaf);
    p->leaf = bp.m_sets[1].insert(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax), p);
    p->stage = btDbvtBroadphase::STAGECOUNT;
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
