#pragma once
#include <vector>

#include "platform/physics/Collider.h"

namespace rh {

// A static triangle mesh (road surfaces, ramps, props). It never joins a moving body's compound:
// under a Rigidbody it follows the object as a separate static shape, and a dynamic body does not
// collide with it as its own. Triangles are indices into `vertices`, three per triangle, in the
// object's own frame.
class MeshCollider : public Collider {
public:
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    // Replaces the mesh; indices out of range or a count not divisible by 3 are reported to the
    // log and the bad triangles skipped.
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
    void SetVertices(const std::vector<Vector3>& v);
    void SetIndices(const std::vector<int>& i);
    // Number of triangles that are used.
    int triangleCount() const;

    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) const override;
    float Volume(const Vector3& scale) const override;
    bool IsConvex() const override { return false; }

    static void Fields(FieldBinder<MeshCollider>& f) {
        BaseFields(f);
        BindProperty(f, "vertices", &MeshCollider::vertices, &MeshCollider::SetVertices);
        BindProperty(f, "indices", &MeshCollider::indices, &MeshCollider::SetIndices);
    }

private:
    std::vector<Vector3> vertices_;
    std::vector<int> indices_;
};

}  // namespace rh
