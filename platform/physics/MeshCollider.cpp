#include "platform/physics/MeshCollider.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/BulletMath.h"

namespace rh {

namespace {

// The triangle data must outlive the shape that indexes it, so the shape owns it.
struct MeshData {
    std::unique_ptr<btTriangleMesh> mesh = std::make_unique<btTriangleMesh>();
};

class OwnedMeshShape : private MeshData, public btBvhTriangleMeshShape {
public:
    explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> m)
        : MeshData{std::move(m)}, btBvhTriangleMeshShape(mesh.get(), true) {}
};

bool TriangleValid(const std::vector<int>& idx, size_t t, size_t vertexCount) {
    for (size_t k = 0; k < 3; ++k) {
        int i = idx[t * 3 + k];
        if (i < 0 || size_t(i) >= vertexCount) return false;
    }
    return true;
}

}  // namespace

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    ShapeChanged();
}

void MeshCollider::SetVertices(const std::vector<Vector3>& v) {
    SetMesh(v, indices_);
}
void MeshCollider::SetIndices(const std::vector<int>& i) {
    SetMesh(vertices_, i);
}

int MeshCollider::triangleCount() const {
    int n = 0;
    for (size_t t = 0; t < indices_.size() / 3; ++t)
        if (TriangleValid(indices_, t, vertices_.size())) ++n;
    return n;
}

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape(const Vector3& scale) const {
    // Checked here rather than when set: the vertices and indices arrive one at a time.
    if (indices_.size() % 3 != 0)
        log().Warning("MeshCollider on \"" + gameObject().name +
                      "\": " + std::to_string(indices_.size()) +
                      " indices is not a whole number of triangles; the rest is ignored");
    auto mesh = std::make_unique<btTriangleMesh>();
    size_t bad = 0;
    for (size_t t = 0; t < indices_.size() / 3; ++t) {
        if (!TriangleValid(indices_, t, vertices_.size())) {
            ++bad;
            continue;
        }
        Vector3 a = vertices_[indices_[t * 3]] * scale;
        Vector3 b = vertices_[indices_[t * 3 + 1]] * scale;
        Vector3 c = vertices_[indices_[t * 3 + 2]] * scale;
        mesh->addTriangle(ToBt(a), ToBt(b), ToBt(c), true);
    }
    if (bad)
        log().Warning("MeshCollider on \"" + gameObject().name + "\": " + std::to_string(bad) +
                      " triangles index past the " + std::to_string(vertices_.size()) +
                      " vertices and are skipped");
    if (mesh->getNumTriangles() == 0)
        return std::make_unique<btCompoundShape>();  // collides with nothing
    return std::make_unique<OwnedMeshShape>(std::move(mesh));
}

float MeshCollider::Volume(const Vector3&) const {
    return 0.0f;
}

}  // namespace rh
