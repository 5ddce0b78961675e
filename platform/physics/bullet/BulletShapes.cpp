/*
 * Turns a collider's geometry into a new Bullet shape that the caller owns. MakeBulletShape picks
 * by kind, building boxes and spheres itself and handing capsules, cylinders and meshes to a
 * helper. A mesh without one complete triangle, or a kind the switch does not match, yields an
 * empty compound, so callers get a shape object in those cases too.
 */
#include "platform/physics/bullet/BulletShapes.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include <algorithm>

#include "platform/physics/bullet/BulletMath.h"

namespace rh {

namespace {

// Bullet keeps the margin inside boxes and cylinders; thin ones need a thin margin.
float InnerMargin(const Vector3& half) {
    // Half extents of 0.5 each give min(0.04, 0.1) = 0.04, while a plate with a half thickness of
    // 0.05 gets 0.01.
    return std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z}));
}

// The triangle data must outlive the shape that indexes it, so the shape owns it.
struct MeshData {
    std::unique_ptr<btTriangleMesh> mesh = std::make_unique<btTriangleMesh>();
};

// MeshData must stay the first base: it is constructed before the Bullet shape that reads the
// triangles and destroyed after it.
class OwnedMeshShape : private MeshData, public btBvhTriangleMeshShape {
public:
    explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> m)
        : MeshData{std::move(m)}, btBvhTriangleMeshShape(mesh.get(), true) {}
};

// Bullet's length excludes the round caps, so radius 0.5 with length 1 stands 2 tall. An axis
// other than 0 or 2 means Y.
std::unique_ptr<btCollisionShape> Capsule(const ColliderShape& s) {
    if (s.axis == 0) return std::make_unique<btCapsuleShapeX>(s.radius, s.length);
    if (s.axis == 2) return std::make_unique<btCapsuleShapeZ>(s.radius, s.length);
    return std::make_unique<btCapsuleShape>(s.radius, s.length);
}

std::unique_ptr<btCollisionShape> Cylinder(const ColliderShape& s) {
    std::unique_ptr<btCylinderShape> shape;
    if (s.axis == 0)
        shape = std::make_unique<btCylinderShapeX>(ToBt(s.halfExtents));
    else if (s.axis == 2)
        shape = std::make_unique<btCylinderShapeZ>(ToBt(s.halfExtents));
    else
        shape = std::make_unique<btCylinderShape>(ToBt(s.halfExtents));
    shape->setMargin(InnerMargin(s.halfExtents));
    return shape;
}

std::unique_ptr<btCollisionShape> Mesh(const ColliderShape& s) {
    auto mesh = std::make_unique<btTriangleMesh>();
    const auto& c = s.corners;
    // Corners come in threes; one or two left over at the end are ignored. The final argument
    // drops degenerate or repeated vertices' cost by letting Bullet merge duplicates.
    for (size_t i = 0; i + 2 < c.size(); i += 3)
        mesh->addTriangle(ToBt(c[i]), ToBt(c[i + 1]), ToBt(c[i + 2]), true);
    if (mesh->getNumTriangles() == 0) return std::make_unique<btCompoundShape>();
    return std::make_unique<OwnedMeshShape>(std::move(mesh));
}

}  // namespace

std::unique_ptr<btCollisionShape> MakeBulletShape(const ColliderShape& s) {
    switch (s.kind) {
        case ColliderShape::Kind::Box: {
            auto box = std::make_unique<btBoxShape>(ToBt(s.halfExtents));
            box->setMargin(InnerMargin(s.halfExtents));
            return box;
        }
        case ColliderShape::Kind::Sphere:
            return std::make_unique<btSphereShape>(s.radius);
        case ColliderShape::Kind::Capsule:
            return Capsule(s);
        case ColliderShape::Kind::Cylinder:
            return Cylinder(s);
        case ColliderShape::Kind::Mesh:
            return Mesh(s);
    }
    return std::make_unique<btCompoundShape>();
}

}  // namespace rh
