/*
 * Answers ray casts, sphere overlaps and range sensor queries against the Bullet world. Rays and
 * overlaps pass a shared filter to a Bullet callback, which records the object hit and the index
 * of its child shape; the actor then turns that index into a collider. Sensors first bring their
 * ghost up to date, reuse a cached answer if nothing it depends on has changed, and otherwise
 * measure each candidate with an exact contact test. Overlap and sensor results are sorted, so
 * their order does not hang on Bullet's trees.
 */
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/bullet/BulletMath.h"
#include "platform/physics/bullet/BulletWorldImpl.h"

namespace rh {

using Kind = PhysicsActor::Kind;

namespace {

// Decides which actors a ray or an overlap query may report. An `ignore` of 0 means that no body
// is left out.
struct QueryFilter {
    uint32_t mask = 0xFFFFFFFFu;
    bool triggers = false;
    uint64_t ignore = 0;  // a body actor's id

    bool Accepts(const PhysicsActor* a) const {
        if (!a || a->kind == Kind::Sensor) return false;
        if (a->kind == Kind::Trigger && !triggers) return false;
        // Ignoring a body also ignores the actors that follow it.
        if (ignore != 0 && (a->id == ignore || a->followBody == ignore)) return false;
        // Bit n of the mask stands for layer n: mask 8 accepts layer 3 alone.
        return ((mask >> a->layer) & 1u) != 0;
    }
};

// Boxes, most of a road, are hit exactly here (Bullet's general convex cast drifts on large
// boxes and costs more); every other shape goes through Bullet.
class RayCallback : public btCollisionWorld::ClosestRayResultCallback {
public:
    RayCallback(const btVector3& from, const btVector3& to, QueryFilter f)
        : ClosestRayResultCallback(from, to), filter(f) {
        // Selects Bullet's GJK convex cast in place of its default subsimplex one.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }

    // Bullet asks this for each object whose bounds the ray meets. A box is tested on the spot,
    // and the answer is false so that Bullet does not cast against it again. The const_cast is
    // needed because this hook is const while a hit has to be stored.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!filter.Accepts(BulletPhysicsWorld::Impl::ActorOf(obj))) return false;
        if (obj->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
        const_cast<RayCallback*>(this)->HitBox(*obj);
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // Compound children report their index with part -1.
        child = (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1)
                    ? r.m_localShapeInfo->m_triangleIndex
                    : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }

    QueryFilter filter;
    // Which child of a compound was hit, or -1 for a shape that is not a compound.
    int child = -1;

private:
    // Compares actor ids. If either object has no actor the answer is false, and the hit already
    // held stays.
    bool AddedLater(const btCollisionObject& obj) const {
        const PhysicsActor* a = BulletPhysicsWorld::Impl::ActorOf(&obj);
        const PhysicsActor* b = BulletPhysicsWorld::Impl::ActorOf(m_collisionObject);
        return a && b && a->id > b->id;
    }
    // Slab test in the box's frame; a ray starting inside the box does not hit it.
    void HitBox(const btCollisionObject& obj) {
        const auto* box = static_cast<const btBoxShape*>(obj.getCollisionShape());
        // Bullet stores a box's half extents less its margin; this returns the full size.
        const btVector3 half = box->getHalfExtentsWithMargin();
        const btTransform inv = obj.getWorldTransform().inverse();
        const btVector3 o = inv * m_rayFromWorld;
        // The direction is left at the full length of the ray, so the times below are fractions of
        // it, directly comparable with m_closestHitFraction.
        const btVector3 d = inv.getBasis() * (m_rayToWorld - m_rayFromWorld);
        btScalar enter = -1e30f, exit = 1e30f;
        int axis = -1;
        btScalar sign = 1;
        for (int i = 0; i < 3; ++i) {
            // The ray runs parallel to these two faces, where dividing would give infinity or NaN.
            // It either lies between them throughout or misses the box.
            if (std::abs(d[i]) < 1e-12f) {
                if (o[i] < -half[i] || o[i] > half[i]) return;
                continue;
            }
            // For half extent 1 and a ray from x = -5 to x = 5, t0 is 4/10 = 0.4 and t1 is 0.6:
            // the ray enters at x = -1, with the normal along -x.
            btScalar t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
            btScalar s = -1;
            // A ray travelling towards negative values enters by the positive face, so the times
            // swap and the normal points the other way.
            if (t0 > t1) {
                std::swap(t0, t1);
                s = 1;
            }
            // The ray is inside the box only once it is between all three pairs of faces, so the
            // latest entry counts and its axis gives the normal. The earliest exit ends the stay.
            if (t0 > enter) {
                enter = t0;
                axis = i;
                sign = s;
            }
            exit = std::min(exit, t1);
        }
        // A negative entry means that the ray starts inside the box or past it. An entry of
        // exactly 0, on the surface, still counts.
        if (axis < 0 || enter > exit || enter < 0 || enter > m_closestHitFraction) return;
        // A tie (a piece laid flush on a floor) goes to the collider added last, whatever
        // order the broadphase tree hands them out in.
        if (enter == m_closestHitFraction && m_collisionObject && !AddedLater(obj)) return;
        btVector3 n(0, 0, 0);
        n[axis] = sign;
        m_closestHitFraction = enter;
        m_collisionObject = &obj;
        m_hitNormalWorld = obj.getWorldTransform().getBasis() * n;
        m_hitPointWorld = m_rayFromWorld.lerp(m_rayToWorld, enter);
        // Clears the index left by an earlier, farther hit on a compound.
        child = -1;
    }
};

// Collects what overlaps a query object, with the child index on the other side.
class OverlapCallback : public btCollisionWorld::ContactResultCallback {
public:
    OverlapCallback(const btCollisionObject* query, QueryFilter f) : query_(query), filter_(f) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return obj != query_ && filter_.Accepts(BulletPhysicsWorld::Impl::ActorOf(obj));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // Bullet also reports points that are close but not touching, with a distance of zero or
        // more.
        if (cp.getDistance() >= 0.0f) return 0;
        // Bullet may hand over the two objects in either order.
        bool firstIsQuery = w0->getCollisionObject() == query_;
        const btCollisionObject* other =
            firstIsQuery ? w1->getCollisionObject() : w0->getCollisionObject();
        // A shape that is not a compound reports -1, which becomes part 0.
        int child = std::max(0, firstIsQuery ? i1 : i0);
        hits.push_back({BulletPhysicsWorld::Impl::ActorOf(other), child, float(cp.getDistance())});
        return 0;
    }

    struct Hit {
        PhysicsActor* actor;
        int child;
        float distance;
    };
    std::vector<Hit> hits;

private:
    const btCollisionObject* query_;
    QueryFilter filter_;
};

}  // namespace

bool BulletPhysicsWorld::CastRay(const Vector3& origin, const Vector3& direction, float maxDistance,
                                 int layerMask, RaycastHit& out, bool hitTriggers,
                                 const Rigidbody* ignore) {
    float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused too. An infinite distance would give
    // the ray no usable end point.
    if (!(len > 1e-12f) || !(maxDistance > 0.0f) || !std::isfinite(maxDistance)) return false;
    Vector3 dir = direction / len;
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * maxDistance);
    const uint64_t ignoreId = ignore && ignore->actor ? ignore->actor->id : 0;
    // The unsigned cast makes a layer mask of -1 accept every layer.
    RayCallback cb(from, to, QueryFilter{static_cast<uint32_t>(layerMask), hitTriggers, ignoreId});
    impl_->world->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    PhysicsActor* a = Impl::ActorOf(cb.m_collisionObject);
    Collider* c = a ? impl_->PartCollider(*a, cb.child) : nullptr;
    if (!c) return false;
    out.collider = c;
    out.gameObject = &c->gameObject();
    out.rigidbody = a->kind == Kind::Body ? a->body : nullptr;
    out.point = FromBt(cb.m_hitPointWorld);
    out.normal = glm::normalize(FromBt(cb.m_hitNormalWorld));
    // The fraction is of the whole ray: 0.4 of a distance of 10 is 4.
    out.distance = float(cb.m_closestHitFraction) * maxDistance;
    return true;
}

std::vector<Collider*> BulletPhysicsWorld::FindOverlaps(const Vector3& center, float radius,
                                                        int layerMask, bool hitTriggers) {
    std::vector<Collider*> out;
    if (!(radius > 0.0f)) return out;
    btSphereShape sphere(radius);
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCallback cb(&query, QueryFilter{static_cast<uint32_t>(layerMask), hitTriggers, 0});
    impl_->world->contactTest(&query, cb);
    // Several contact points can belong to one part. Sorting by actor and then part puts them side
    // by side, so comparing with the last entry below is enough to drop repeats.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const auto& x, const auto& y) {
        return x.actor->id != y.actor->id ? x.actor->id < y.actor->id : x.child < y.child;
    });
    for (const auto& h : cb.hits) {
        Collider* c = impl_->PartCollider(*h.actor, h.child);
        if (c && (out.empty() || out.back() != c)) out.push_back(c);
    }
    return out;
}

namespace {

// Counts the root itself as well as everything below it.
bool InHierarchyOf(const GameObject& go, const Transform& root) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (t == &root) return true;
    return false;
}

bool TagAccepted(const RangeSensor& s, const GameObject& go) {
    if (s.tags().empty()) return true;
    return std::find(s.tags().begin(), s.tags().end(), go.tag) != s.tags().end();
}

}  // namespace

void BulletPhysicsWorld::QuerySensor(RangeSensor& s,
                                     std::vector<std::pair<float, Collider*>>& out) {
    out.clear();
    PhysicsActor* a = s.actor;
    if (!a) return;
    // The ghost must match the component and its transform before anything is looked up, as the
    // game may have changed either since the last step.
    if (a->dirty || !a->ghost) {
        impl_->Build(*a);
    } else if (a->version != s.transform().version()) {
        impl_->SyncPose(*a);
    }
    // The cached answer holds only within the same step, for the same sensor pose and the same
    // geometry revision.
    if (a->cacheStep == stepCount() && a->cacheVersion == a->version &&
        a->cacheRevision == impl_->revision) {
        // Objects asked to go this frame are gone to the game already.
        for (const auto& entry : a->cache)
            if (!entry.second->IsDestroying() && !entry.second->gameObject().IsDestroying())
                out.push_back(entry);
        return;
    }
    // Candidates: the ghost's pairs once a step has seen its pose, else a broadphase query.
    std::vector<const btCollisionObject*> candidates;
    // FixedStep sets this flag when the pose it simulated is still the current one.
    if (a->pairsValid) {
        const auto& pairs = a->ghost->getOverlappingPairs();
        for (int i = 0; i < pairs.size(); ++i) candidates.push_back(pairs[i]);
    } else {
        struct Collect : btBroadphaseAabbCallback {
            std::vector<const btCollisionObject*>* list;
            const btCollisionObject* self;
            bool process(const btBroadphaseProxy* p) override {
                auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
                // The ghost is in the broadphase too and would otherwise find itself.
                if (o != self) list->push_back(o);
                return true;
            }
        } collect;
        collect.list = &candidates;
        collect.self = a->ghost;
        btVector3 mn, mx;
        a->ghost->getCollisionShape()->getAabb(a->ghost->getWorldTransform(), mn, mx);
        impl_->broadphase->aabbTest(mn, mx, collect);
    }
    const float range = float(static_cast<btSphereShape*>(a->shape.get())->getRadius());
    for (const btCollisionObject* obj : candidates) {
        PhysicsActor* other = Impl::ActorOf(obj);
        if (!other || !other->inWorld || !impl_->SensorMayDetect(*a, *other)) continue;
        // Keeps the deepest contact point with the candidate, and the part it lies on. Depth is
        // negative, so the lowest value is the one nearest the sensor's centre.
        struct Nearest : btCollisionWorld::ContactResultCallback {
            const btCollisionObject* query;
            float best = 1e30f;
            int child = 0;
            btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int,
                                     int i0, const btCollisionObjectWrapper*, int,
                                     int i1) override {
                float d = float(cp.getDistance());
                if (d >= 0.0f || d >= best) return 0;
                best = d;
                child = std::max(0, w0->getCollisionObject() == query ? i1 : i0);
                return 0;
            }
        } cb;
        cb.query = a->ghost;
        impl_->world->contactPairTest(a->ghost, const_cast<btCollisionObject*>(obj), cb);
        if (cb.best >= 0.0f) continue;
        Collider* c = impl_->PartCollider(*other, cb.child);
        // The hierarchy test leaves out the sensor's own object and what hangs below it, but not
        // its parents.
        if (!c || c->IsDestroying() || c->gameObject().IsDestroying() ||
            InHierarchyOf(c->gameObject(), s.transform()) || !TagAccepted(s, c->gameObject()))
            continue;
        // The overlap depth is the surface's distance from the centre less the range: at range 5,
        // a depth of -2 means 3 away. When the centre is inside the object the sum can fall below
        // zero, so it is held at 0.
        out.emplace_back(std::max(0.0f, range + cb.best), c);
    }
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first < y.first;
        // Equal distances fall back on registration order, so the result is repeatable.
        return x.second->physicsOrder < y.second->physicsOrder;
    });
    a->cache = out;
    a->cacheStep = stepCount();
    a->cacheVersion = a->version;
    a->cacheRevision = impl_->revision;
}

}  // namespace rh
