/*
 * Holds a triangle mesh and turns it into the flat corner list that a collision shape is built
 * from. The setters only store their data and call ShapeChanged. Shape and triangleCount both go
 * through Corners, which picks the source and drops bad triangles, so the count and the built
 * shape agree. Scale is applied in Shape alone; the stored vertices stay in the object's frame.
 */
#include "platform/physics/MeshCollider.h"

#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace rh {

namespace {

// Reads three indices from t * 3 on without a bounds check, so t must stay below idx.size() / 3.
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

void MeshCollider::SetTriangles(TriangleList triangles) {
    triangles_ = std::move(triangles);
    ShapeChanged();
}

std::vector<Vector3> MeshCollider::Corners(size_t* skipped) const {
    std::vector<Vector3> out;
    *skipped = 0;
    // Either array being filled selects this source, even when no triangle comes out of it:
    // vertices without indices give an empty list, not the fallback.
    if (!vertices_.empty() || !indices_.empty()) {
        // The division leaves out an incomplete last triangle: 7 indices give 2 triangles and the
        // seventh is never read.
        for (size_t t = 0; t < indices_.size() / 3; ++t) {
            if (!TriangleValid(indices_, t, vertices_.size())) {
                ++*skipped;
                continue;
            }
            for (size_t k = 0; k < 3; ++k) out.push_back(vertices_[indices_[t * 3 + k]]);
        }
        return out;
    }
    if (!triangles_.empty()) return triangles_.corners;
    if (auto* source = gameObject().GetComponent<ITriangleSource>())
        return source->Triangles().corners;
    return out;
}

int MeshCollider::triangleCount() const {
    size_t skipped = 0;
    return int(Corners(&skipped).size() / 3);
}

ColliderShape MeshCollider::Shape(const Vector3& scale) const {
    // Checked here rather than when set: the vertices and indices arrive one at a time.
    if (indices_.size() % 3 != 0)
        log().Warning("MeshCollider on \"" + gameObject().name +
                      "\": " + std::to_string(indices_.size()) +
                      " indices is not a whole number of triangles; the rest is ignored");
    size_t bad = 0;
    ColliderShape s;
    s.kind = ColliderShape::Kind::Mesh;
    s.corners = Corners(&bad);
    if (bad)
        log().Warning("MeshCollider on \"" + gameObject().name + "\": " + std::to_string(bad) +
                      " triangles index past the " + std::to_string(vertices_.size()) +
                      " vertices and are skipped");
    // Corners given whole by the other sources may not come in threes: 8 corners are cut to 6.
    s.corners.resize(s.corners.size() / 3 * 3);
    for (Vector3& c : s.corners) c *= scale;
    if (s.corners.empty())
        log().Warning("MeshCollider on \"" + gameObject().name +
                      "\": no triangles; it collides with nothing");
    return s;
}

float MeshCollider::Volume(const Vector3&) const {
    return 0.0f;
}

}  // namespace rh
