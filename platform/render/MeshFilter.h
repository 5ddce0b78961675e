#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/TriangleList.h"
#include "platform/render/Mesh.h"

namespace rh {

// The mesh an object's MeshRenderer draws; a MeshCollider on the object takes its triangles.
class MeshFilter : public Behaviour, public ITriangleSource {
public:
    Mesh mesh;

    static void Fields(FieldBinder<MeshFilter>& f) { f("mesh", &MeshFilter::mesh); }
    bool WantsUpdate() const override { return false; }
    // Bumped by SetMesh so the renderer rebuilds its geometry.
    void SetMesh(const Mesh& m) {
        mesh = m;
        ++version_;
    }
    uint64_t version() const { return version_; }
    TriangleList Triangles() const override;

private:
    uint64_t version_ = 0;
};

}  // namespace rh
