/*
 * Turns a triangle mesh into a Bullet collision shape. The setters store the input and call
 * ShapeChanged; nothing is checked at that point. Triangles works out which source applies and
 * drops unusable triangles, and CreateShape scales the resulting corners, logs what was ignored
 * and passes ownership of the triangle data to the shape it returns.
 */
#include "platform/physics/MeshCollider.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/BulletMath.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshFilter.h"

namespace rh {

namespace {

// The triangle data must outlive the shape that indexes it, so the shape owns it.
struct MeshData {
    std::unique_ptr<btTriangleMesh> mesh = std::make_unique<btTriangleMesh>();
};

// MeshData is the first base on purpose: bases are built in order and destroyed in reverse, so the
// triangles exist before Bullet's constructor reads them and are freed after its destructor has
// run.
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

void MeshCollider::SetMesh(const Mesh& description) {
    mesh_ = description;
    ShapeChanged();
}

// If either list holds anything, the own lists win even when they yield no triangle: vertices
// without indices give an empty result, not the fallback meshes. Division rounds down, so 7
// indices make 2 triangles and the seventh is ignored.
std::vector<Vector3> MeshCollider::Triangles(size_t* skipped) const {
    std::vector<Vector3> out;
    *skipped = 0;
    if (!vertices_.empty() || !indices_.empty()) {
        for (size_t t = 0; t < indices_.size() / 3; ++t) {
            if (!TriangleValid(indices_, t, vertices_.size())) {
                ++*skipped;
                continue;
            }
            for (size_t k = 0; k < 3; ++k) out.push_back(vertices_[indices_[t * 3 + k]]);
        }
        return out;
    }
    const Mesh* m = &mesh_;
    if (m->empty())
        if (auto* filter = gameObject().GetComponent<MeshFilter>()) m = &filter->mesh;
    if (!m->empty()) out = MeshBuilder::Build(*m).positions;
    return out;
}

// Nothing is cached: each call assembles the whole corner list again.
int MeshCollider::triangleCount() const {
    size_t skipped = 0;
    return int(Triangles(&skipped).size() / 3);
}

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape(const Vector3& scale) const {
    // Checked here rather than when set: the vertices and indices arrive one at a time.
    if (indices_.size() % 3 != 0)
        log().Warning("MeshCollider on \"" + gameObject().name +
                      "\": " + std::to_string(indices_.size()) +
                      " indices is not a whole number of triangles; the rest is ignored");
    size_t bad = 0;
    std::vector<Vector3> corners = Triangles(&bad);
    if (bad)
        log().Warning("MeshCollider on \"" + gameObject().name + "\": " + std::to_string(bad) +
                      " triangles index past the " + std::to_string(vertices_.size()) +
                      " vertices and are skipped");
    auto mesh = std::make_unique<btTriangleMesh>();
    // The scale is baked into the corners here, so the shape needs no scaling of its own. The last
    // argument lets equal corners share one vertex.
    for (size_t i = 0; i + 2 < corners.size(); i += 3)
        mesh->addTriangle(ToBt(corners[i] * scale), ToBt(corners[i + 1] * scale),
                          ToBt(corners[i + 2] * scale), true);
    if (mesh->getNumTriangles() == 0) {
        log().Warning("MeshCollider on \"" + gameObject().name +
                      "\": no triangles; it collides with nothing");
        // An empty compound stands in for a mesh without triangles, so the result is never null.
        return std::make_unique<btCompoundShape>();
    }
    return std::make_unique<OwnedMeshShape>(std::move(mesh));
}

// A triangle surface counts as having no volume, whatever the scale.
float MeshCollider::Volume(const Vector3&) const {
    return 0.0f;
}

}  // namespace rh
