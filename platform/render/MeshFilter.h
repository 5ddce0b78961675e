#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/render/Mesh.h"

namespace rh {

// The mesh an object's MeshRenderer draws.
class MeshFilter : public Behaviour {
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

private:
    uint64_t version_ = 0;
};

}  // namespace rh
