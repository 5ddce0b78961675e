#pragma once
#include <vector>

#include "platform/core/TriangleList.h"
#include "platform/physics/Collider.h"

namespace rh {

// A static triangle mesh (road surfaces, ramps, props). It never joins a moving body's compound:
// under a Rigidbody it follows the object as a separate static shape, and a dynamic body does not
// collide with it as its own. The triangles come from, in this order: its own `vertices` and
// `indices` (three per triangle, object frame), else triangles given whole (SetTriangles), else
// a component on the same object that gives its surface as triangles (the MeshFilter that is
// drawn). They are taken when the shape is built; bad indices are reported to the log then and
// skipped.
class MeshCollider : public Collider {
public:
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
    void SetVertices(const std::vector<Vector3>& v);
    void SetIndices(const std::vector<int>& i);
    const TriangleList& triangles() const { return triangles_; }
    void SetTriangles(TriangleList triangles);
    // Number of triangles the shape is built from.
    int triangleCount() const;

    ColliderShape Shape(const Vector3& scale) const override;
    float Volume(const Vector3& scale) const override;
    bool IsConvex() const override { return false; }

    static void Fields(FieldBinder<MeshCollider>& f) {
        BindProperty(f, "vertices", &MeshCollider::vertices, &MeshCollider::SetVertices);
        BindProperty(f, "indices", &MeshCollider::indices, &MeshCollider::SetIndices);
    }

private:
    // Triangle corners, three per triangle, in the object's frame; counts skipped ones.
    std::vector<Vector3> Corners(size_t* skipped) const;

    std::vector<Vector3> vertices_;
    std::vector<int> indices_;
    TriangleList triangles_;
};

}  // namespace rh
