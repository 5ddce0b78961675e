// Keeping Bullet's broadphase trees shallow. A road arrives as thousands of static colliders
// added in road order; Bullet inserts each into its tree next to the previous one, which
// grows the tree into a chain as long as the road (every ray and insert then walks it), and
// two steps later moves every one of them, again one by one, into its set of fixed leaves.
// Here a sync's new colliders go in together: into the fixed tree straight away when they will
// not move, a tree rebuilt top-down once when they are a good part of it.
#include <algorithm>
#include <new>
#include <utility>

#include "platform/physics/bullet/BulletWorldImpl.h"
#include "platform/physics/bullet/SettlingBroadphase.h"

namespace rh {

namespace {

// A bulk smaller than this, or than a quarter of the tree it joins, is inserted leaf by leaf.
constexpr size_t kRebuildMinimum = 32;

// Bullet's stage lists: doubly linked through links[0] (previous) and links[1] (next).
void Prepend(btDbvtProxy* p, btDbvtProxy*& list) {
    p->links[0] = nullptr;
    p->links[1] = list;
    if (list) list->links[0] = p;
    list = p;
}

// Calls `visit` for every leaf of `tree` that overlaps `volume`.
template <class Visit>
void ForOverlaps(const btDbvt& tree, const btDbvtVolume& volume, Visit visit) {
    struct Collide : btDbvt::ICollide {
        Visit& visit;
        explicit Collide(Visit& v) : visit(v) {}
        void Process(const btDbvtNode* leaf) override {
            visit(static_cast<btDbvtProxy*>(leaf->data));
        }
    } collide(visit);
    tree.collideTV(tree.m_root, volume, collide);
}

// Nodes are allocated and freed as btDbvt does its own, so the tree can free them later.
btDbvtNode* NewNode(btDbvtNode* parent) {
    auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
    node->parent = parent;
    return node;
}

// Gathers the leaves under `node` and frees the inner nodes on the way.
void TakeLeaves(btDbvtNode* node, std::vector<btDbvtNode*>& leaves) {
    if (!node) return;
    if (node->isleaf()) {
        leaves.push_back(node);
        return;
    }
    TakeLeaves(node->childs[0], leaves);
    TakeLeaves(node->childs[1], leaves);
    btAlignedFree(node);
}

// Splits at the median of the leaves' centres along the axis where the centres spread most.
btDbvtNode* BuildTopDown(std::vector<btDbvtNode*>& leaves, size_t begin, size_t end,
                         btDbvtNode* parent) {
    if (end - begin == 1) {
        leaves[begin]->parent = parent;
        return leaves[begin];
    }
    btVector3 lo = leaves[begin]->volume.Center(), hi = lo;
    for (size_t i = begin + 1; i < end; ++i) {
        const btVector3 c = leaves[i]->volume.Center();
        lo.setMin(c);
        hi.setMax(c);
    }
    const int axis = (hi - lo).maxAxis();
    const size_t mid = begin + (end - begin) / 2;
    std::nth_element(leaves.begin() + long(begin), leaves.begin() + long(mid),
                     leaves.begin() + long(end), [axis](const btDbvtNode* a, const btDbvtNode* b) {
                         return a->volume.Center()[axis] < b->volume.Center()[axis];
                     });
    btDbvtNode* node = NewNode(parent);
    node->childs[0] = BuildTopDown(leaves, begin, mid, node);
    node->childs[1] = BuildTopDown(leaves, mid, end, node);
    Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
    return node;
}

}  // namespace

btBroadphaseProxy* SettlingBroadphase::createProxy(const btVector3& aabbMin,
                                                   const btVector3& aabbMax, int shapeType,
                                                   void* userPtr, int collisionFilterGroup,
                                                   int collisionFilterMask,
                                                   btDispatcher* dispatcher) {
    const bool still = settleNext_;
    settleNext_ = false;
    if (!bulk_ && !still)
        return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr,
                                             collisionFilterGroup, collisionFilterMask, dispatcher);
    btDbvtProxy* proxy =
        NewProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask, still);
    if (bulk_) {
        Mark(waitingFlag_, proxy, true);
        waiting_.push_back(proxy);
        return proxy;
    }
    proxy->leaf = m_sets[1].insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
    if (!m_deferedcollide) FindPairs(proxy);
    return proxy;
}

// A proxy as Bullet makes it, in the stage list of the tree it will join, not yet in a tree.
btDbvtProxy* SettlingBroadphase::NewProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                          void* userPtr, int collisionFilterGroup,
                                          int collisionFilterMask, bool still) {
    // Freed by Bullet's destroyProxy, as it frees its own.
    void* mem = btAlignedAlloc(sizeof(btDbvtProxy), 16);
    auto* proxy =
        new (mem) btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->stage = still ? STAGECOUNT : m_stageCurrent;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = nullptr;
    Prepend(proxy, m_stageRoots[proxy->stage]);
    if (still) Mark(still_, proxy, true);
    return proxy;
}

// Adds a pair for every leaf of both trees that overlaps the proxy (itself excepted).
void SettlingBroadphase::FindPairs(btDbvtProxy* proxy) {
    auto add = [&](btDbvtProxy* other) {
        if (other != proxy) AddPair(proxy, other);
    };
    ForOverlaps(m_sets[0], proxy->leaf->volume, add);
    ForOverlaps(m_sets[1], proxy->leaf->volume, add);
}

void SettlingBroadphase::AddPair(btDbvtProxy* a, btDbvtProxy* b) {
    if (a->m_uniqueId > b->m_uniqueId) std::swap(a, b);
    m_paircache->addOverlappingPair(a, b);
    ++m_newpairs;
}

void SettlingBroadphase::Flush() {
    if (waiting_.empty()) return;
    std::vector<btDbvtProxy*> still, moving;
    for (btDbvtProxy* p : waiting_) (IsStill(p) ? still : moving).push_back(p);
    Place(m_sets[1], still);
    Place(m_sets[0], moving);
    if (!m_deferedcollide) {
        // New proxies that may move: everything they overlap, a pair of two of them once.
        for (btDbvtProxy* p : moving) {
            auto add = [&](btDbvtProxy* other) {
                if (other == p) return;
                if (IsWaiting(other) && !IsStill(other) && other->m_uniqueId < p->m_uniqueId)
                    return;
                AddPair(p, other);
            };
            ForOverlaps(m_sets[0], p->leaf->volume, add);
            ForOverlaps(m_sets[1], p->leaf->volume, add);
        }
        // New still proxies: the proxies that were there and may move (all live in the stage
        // lists); pairs of two still proxies are never wanted.
        if (!still.empty())
            for (btDbvtProxy* list : m_stageRoots)
                for (btDbvtProxy* q = list; q; q = q->links[1]) {
                    if (IsWaiting(q) || IsStill(q)) continue;
                    ForOverlaps(m_sets[1], q->leaf->volume, [&](btDbvtProxy* other) {
                        if (IsWaiting(other) && IsStill(other)) AddPair(q, other);
                    });
                }
    }
    for (btDbvtProxy* p : waiting_) Mark(waitingFlag_, p, false);
    waiting_.clear();
}

// Puts arriving proxies into `tree`: a few go in one by one, a bulk rebuilds the tree with
// them top-down.
void SettlingBroadphase::Place(btDbvt& tree, const std::vector<btDbvtProxy*>& arrivals) {
    if (arrivals.size() < kRebuildMinimum || arrivals.size() * 4 < size_t(tree.m_leaves)) {
        for (btDbvtProxy* p : arrivals)
            p->leaf = tree.insert(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax), p);
        return;
    }
    std::vector<btDbvtNode*> leaves;
    leaves.reserve(size_t(tree.m_leaves) + arrivals.size());
    TakeLeaves(tree.m_root, leaves);
    for (btDbvtProxy* p : arrivals) {
        btDbvtNode* leaf = NewNode(nullptr);
        leaf->volume = btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax);
        leaf->data = p;
        leaf->childs[1] = nullptr;
        p->leaf = leaf;
        leaves.push_back(leaf);
    }
    tree.m_root = BuildTopDown(leaves, 0, leaves.size(), nullptr);
    tree.m_leaves = int(leaves.size());
}

bool SettlingBroadphase::IsStill(const btDbvtProxy* p) const {
    const auto id = size_t(p->m_uniqueId);
    return id < still_.size() && still_[id];
}

bool SettlingBroadphase::IsWaiting(const btDbvtProxy* p) const {
    const auto id = size_t(p->m_uniqueId);
    return id < waitingFlag_.size() && waitingFlag_[id];
}

void SettlingBroadphase::Mark(std::vector<char>& flags, const btDbvtProxy* p, bool on) {
    const auto id = size_t(p->m_uniqueId);
    if (id >= flags.size()) {
        if (!on) return;
        flags.resize(std::max(id + 1, flags.size() * 2), 0);
    }
    flags[id] = on;
}

void SettlingBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (IsWaiting(static_cast<btDbvtProxy*>(proxy))) Flush();
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void SettlingBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin,
                                 const btVector3& aabbMax, btDispatcher* dispatcher) {
    if (IsWaiting(static_cast<btDbvtProxy*>(proxy))) Flush();
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

void SettlingBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                 btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                                 const btVector3& aabbMax) {
    Flush();
    btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
}

void SettlingBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                                  btBroadphaseAabbCallback& callback) {
    Flush();
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
}

void SettlingBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    Flush();
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

int BulletPhysicsWorld::Impl::BroadphaseDepth() const {
    return std::max(btDbvt::maxdepth(broadphase->m_sets[0].m_root),
                    btDbvt::maxdepth(broadphase->m_sets[1].m_root));
}

}  // namespace rh
