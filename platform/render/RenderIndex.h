#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/render/MeshBuilder.h"

namespace rh {

class MeshFilter;
class MeshRenderer;
class Transform;

// The mesh renderers that registered with the render system, with what a frame needs of
// each (geometry, model matrix, a bounding sphere). Renderers that have kept still for a while
// sit in a grid of square cells on the ground plane, so a frame looks only at the cells its
// views reach, however long the road is. Renderers that move are kept apart and looked at
// every frame; a few settled ones are checked each frame so one that starts moving is found.
// A settled renderer may wander within a home sphere a cell across around where it settled,
// so one that turns about a pivot off its centre (a log on a shaft, a swinging board) stays in
// the grid and is looked at only when its cell may be in view.
class RenderIndex {
public:
    struct Item {
        MeshRenderer* renderer;
        const MeshData* mesh;
        const glm::mat4* model;
        uint64_t id;   // the renderer's instance id, at hand for sorting without a lookup
        float radius;  // of a sphere around the model's origin that holds the mesh
        float scale;   // the model's largest axis scale
    };
    // Geometry by description, shared by every renderer of the same mesh.
    using MeshSource = std::function<const MeshData*(const Mesh&)>;

    // A cell holds renderers whose sphere is at most a cell in radius (a 50-unit road piece);
    // bigger ones are listed every frame.
    static constexpr float kCellSize = 64.0f;
    static constexpr int kSettleFrames = 30;     // still this long: into the grid
    static constexpr int kChecksPerFrame = 256;  // settled renderers re-checked each frame

    explicit RenderIndex(MeshSource meshes);

    void Add(MeshRenderer& r);
    void Remove(MeshRenderer& r);
    size_t size() const { return slots_.size(); }
    size_t settledCount() const { return settled_; }

    // Brings moved renderers up to date, then lists every renderer whose bounding sphere may
    // reach into [min, max] on the ground plane (x, z), with its mesh and model matrix.
    void Collect(const Vector2& min, const Vector2& max, std::vector<Item>& out);

private:
    struct Entry {
        MeshRenderer* renderer = nullptr;
        uint64_t id = 0;
        const Transform* transform = nullptr;
        Ref<MeshFilter> filter;
        const MeshData* mesh = nullptr;
        uint64_t meshVersion = 0;
        uint64_t transformVersion = 0;
        glm::mat4 model{1.0f};
        Vector3 center{0.0f};
        float radius = 0.0f;
        float scale = 1.0f;
        Vector3 homeCenter{0.0f};  // where it may wander without being listed anew
        float homeRadius = -1.0f;  // below zero: not placed yet
        int64_t cell = kMoving;
        size_t listPos = 0;  // place in its cell's list or in the moving list
        int stillFrames = 0;
    };
    static constexpr int64_t kMoving = INT64_MIN;
    static constexpr int64_t kLarge = INT64_MIN + 1;  // too big for a cell: always listed

    // Reads pose and geometry anew; false when the renderer has no geometry to draw.
    bool Refresh(Entry& e);
    // True when the renderer moved (or changed geometry) since last seen.
    bool Changed(const Entry& e) const;
    // True while the current sphere lies within the home sphere.
    static bool AtHome(const Entry& e);
    static void ResetHome(Entry& e);
    // Where a settled entry belongs: its home's cell, or the list of large ones.
    int64_t HomeCell(const Entry& e) const;
    // A settled entry seen changed: reads it anew; true when it has left its home.
    bool Left(Entry& e);
    void ToMoving(size_t slot);
    int64_t CellOf(const Vector3& p) const;
    int64_t CellKey(int64_t x, int64_t z) const { return (x << 32) ^ (z & 0xFFFFFFFF); }
    std::vector<size_t>& ListOf(int64_t cell);
    void Insert(size_t slot, int64_t cell);
    void Unlink(size_t slot);
    void UpdateMoving();
    void CheckSettled();
    void Emit(size_t slot, std::vector<Item>& out);

    MeshSource meshes_;
    std::vector<Entry> slots_;  // a renderer's slot index is kept on the renderer
    std::vector<size_t> moving_;
    std::vector<size_t> large_;
    std::unordered_map<int64_t, std::vector<size_t>> cells_;
    size_t settled_ = 0;
    size_t nextCheck_ = 0;
};

}  // namespace rh
