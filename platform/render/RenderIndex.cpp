#include "platform/render/RenderIndex.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace rh {

namespace {
constexpr float kFar = 1e7f;  // farther than any view reaches
}  // namespace

RenderIndex::RenderIndex(MeshSource meshes) : meshes_(std::move(meshes)) {}

void RenderIndex::Add(MeshRenderer& r) {
    if (r.indexSlot >= 0) return;
    r.indexSlot = int(slots_.size());
    Entry e;
    e.renderer = &r;
    e.id = r.InstanceId();
    e.transform = &r.transform();
    slots_.push_back(std::move(e));
    // New renderers count as moving: the mesh may still be set before the first frame.
    Insert(slots_.size() - 1, kMoving);
}

void RenderIndex::Remove(MeshRenderer& r) {
    if (r.indexSlot < 0) return;
    const size_t slot = size_t(r.indexSlot);
    r.indexSlot = -1;
    Unlink(slot);
    const size_t last = slots_.size() - 1;
    if (slot != last) {
        // The last entry takes the freed slot; whatever list holds it learns the new index.
        slots_[slot] = std::move(slots_[last]);
        Entry& moved = slots_[slot];
        moved.renderer->indexSlot = int(slot);
        ListOf(moved.cell)[moved.listPos] = slot;
    }
    slots_.pop_back();
    if (nextCheck_ >= slots_.size()) nextCheck_ = 0;
}

std::vector<size_t>& RenderIndex::ListOf(int64_t cell) {
    if (cell == kMoving) return moving_;
    if (cell == kLarge) return large_;
    return cells_[cell];
}

void RenderIndex::Insert(size_t slot, int64_t cell) {
    Entry& e = slots_[slot];
    std::vector<size_t>& list = ListOf(cell);
    e.cell = cell;
    e.listPos = list.size();
    list.push_back(slot);
    if (cell != kMoving) ++settled_;
}

void RenderIndex::Unlink(size_t slot) {
    Entry& e = slots_[slot];
    std::vector<size_t>& list = ListOf(e.cell);
    const size_t last = list.back();
    list[e.listPos] = last;
    slots_[last].listPos = e.listPos;
    list.pop_back();
    if (e.cell != kMoving) --settled_;
    if (list.empty() && e.cell != kMoving && e.cell != kLarge) cells_.erase(e.cell);
}

int64_t RenderIndex::CellOf(const Vector3& p) const {
    return CellKey(int64_t(std::floor(p.x / kCellSize)), int64_t(std::floor(p.z / kCellSize)));
}

bool RenderIndex::Changed(const Entry& e) const {
    if (e.transform->version() != e.transformVersion || !e.mesh) return true;
    const MeshFilter* f = e.filter.get();
    return !f || f->version() != e.meshVersion;
}

bool RenderIndex::Refresh(Entry& e) {
    e.transformVersion = e.transform->version();
    if (!e.filter) e.filter = e.renderer->gameObject().GetComponent<MeshFilter>();
    const MeshFilter* f = e.filter.get();
    e.mesh = f && !f->mesh.empty() ? meshes_(f->mesh) : nullptr;
    if (e.mesh && e.mesh->positions.empty()) e.mesh = nullptr;
    e.meshVersion = f ? f->version() : 0;
    e.model = e.transform->localToWorldMatrix();
    // A sphere around the pivot holds the mesh however the object turns, so a spinning
    // fan or coin stays in its cell.
    if (e.mesh) {
        const Vector3 c = (e.mesh->boundsMin + e.mesh->boundsMax) * 0.5f;
        const Vector3 half = (e.mesh->boundsMax - e.mesh->boundsMin) * 0.5f;
        e.scale = std::max({glm::length(Vector3(e.model[0])), glm::length(Vector3(e.model[1])),
                            glm::length(Vector3(e.model[2]))});
        e.radius = e.scale * (glm::length(c) + glm::length(half));
    }
    e.center = Vector3(e.model[3]);
    return e.mesh != nullptr;
}

bool RenderIndex::AtHome(const Entry& e) {
    if (e.homeRadius < 0.0f) return false;  // never placed yet
    return glm::length(e.center - e.homeCenter) + e.radius <= e.homeRadius * 1.0001f + 1e-5f;
}

void RenderIndex::ResetHome(Entry& e) {
    e.homeCenter = e.center;
    // A large one may only turn in place; any other may wander within a cell's size.
    e.homeRadius = std::max(e.radius, kCellSize);
}

int64_t RenderIndex::HomeCell(const Entry& e) const {
    return e.homeRadius > kCellSize ? kLarge : CellOf(e.homeCenter);
}

void RenderIndex::UpdateMoving() {
    for (size_t i = 0; i < moving_.size();) {
        const size_t slot = moving_[i];
        Entry& e = slots_[slot];
        if (Changed(e) && Refresh(e) && !AtHome(e)) {
            ResetHome(e);
            e.stillFrames = 0;
        }
        // Still, or only going round within its home, long enough: into the grid.
        if (++e.stillFrames >= kSettleFrames) {
            Unlink(slot);  // the list's last entry now sits at i
            Insert(slot, HomeCell(e));
            continue;
        }
        ++i;
    }
}

bool RenderIndex::Left(Entry& e) {
    return !Refresh(e) || !AtHome(e);
}

void RenderIndex::ToMoving(size_t slot) {
    Entry& e = slots_[slot];
    Unlink(slot);
    ResetHome(e);
    e.stillFrames = 0;
    Insert(slot, kMoving);
}

void RenderIndex::CheckSettled() {
    const size_t n = std::min<size_t>(kChecksPerFrame, slots_.size());
    for (size_t k = 0; k < n; ++k) {
        if (nextCheck_ >= slots_.size()) nextCheck_ = 0;
        const size_t slot = nextCheck_++;
        Entry& e = slots_[slot];
        if (e.cell != kMoving && Changed(e) && Left(e)) ToMoving(slot);
    }
}

void RenderIndex::Emit(size_t slot, std::vector<Item>& out) {
    const Entry& e = slots_[slot];
    if (e.mesh) out.push_back({e.renderer, e.mesh, &e.model, e.id, e.radius, e.scale});
}

void RenderIndex::Collect(const Vector2& min, const Vector2& max, std::vector<Item>& out) {
    UpdateMoving();
    CheckSettled();
    // A settled sphere reaches at most one cell beyond its own, so a margin of one cell covers
    // it. A view
    // reaching to no end (or nowhere known) takes every cell.
    auto cell = [](float v) { return int64_t(std::floor(std::clamp(v, -kFar, kFar) / kCellSize)); };
    const bool known = std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) &&
                       std::isfinite(max.y);
    const int64_t x0 = known ? cell(min.x) - 1 : INT32_MIN;
    const int64_t x1 = known ? cell(max.x) + 1 : INT32_MAX;
    const int64_t z0 = known ? cell(min.y) - 1 : INT32_MIN;
    const int64_t z1 = known ? cell(max.y) + 1 : INT32_MAX;
    std::vector<size_t> moved;
    auto visit = [&](const std::vector<size_t>& list) {
        for (size_t slot : list) {
            Entry& e = slots_[slot];
            if (Changed(e) && Left(e)) moved.push_back(slot);
            Emit(slot, out);
        }
    };
    const bool fewCells = double(x1 - x0 + 1) * double(z1 - z0 + 1) <= double(cells_.size()) * 4;
    if (fewCells) {
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t z = z0; z <= z1; ++z)
                if (auto it = cells_.find(CellKey(x, z)); it != cells_.end()) visit(it->second);
    } else {
        for (const auto& [key, list] : cells_) {
            const int64_t x = key >> 32, z = int32_t(uint32_t(key));
            if (x >= x0 && x <= x1 && z >= z0 && z <= z1) visit(list);
        }
    }
    visit(large_);
    for (size_t slot : moving_) Emit(slot, out);
    // Listed already this frame; from the next one they are looked at as moving.
    for (size_t slot : moved) ToMoving(slot);
}

}  // namespace rh
