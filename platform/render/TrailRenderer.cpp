/*
 * Keeps a list of timed points, oldest first, that follows the object. Update drops expired
 * points, then starts a new stroke if emitting changed, then may append one point carrying the
 * current stroke number.
 */
#include "platform/render/TrailRenderer.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Transform.h"

namespace rh {

void TrailRenderer::Fields(FieldBinder<TrailRenderer>& f) {
    f("emitting", &TrailRenderer::emitting);
    f("time", &TrailRenderer::time, FieldRange::AtLeast(0));
    f("width", &TrailRenderer::width, FieldRange::AtLeast(0));
    f("minVertexDistance", &TrailRenderer::minVertexDistance, FieldRange::AtLeast(0));
    f("color", &TrailRenderer::color);
    f("groundHugging", &TrailRenderer::groundHugging);
    f("groundOffset", &TrailRenderer::groundOffset);
    f("maxPoints", &TrailRenderer::maxPoints, FieldRange::AtLeast(0));
}

void TrailRenderer::SetEmitting(bool on) {
    emitting = on;
}

void TrailRenderer::Clear() {
    points_.clear();
    ++stroke_;
}

void TrailRenderer::Update() {
    double now = engine().time().time;
    // The age limit matches the one where AlphaOf reaches 0, so a point goes once it is invisible.
    std::erase_if(points_, [&](const Point& p) { return now - p.born >= time; });
    if (emitting != lastEmitting_) {
        ++stroke_;  // a new stroke: never bridge the gap while emitting was off
        lastEmitting_ = emitting;
    }
    if (!emitting) return;
    Vector3 pos = transform().position();
    bool first = points_.empty() || points_.back().stroke != stroke_;
    // A stroke's first point ignores the distance; testing `first` before the distance also keeps
    // back() off an empty list.
    if (first || glm::distance(points_.back().position, pos) >= minVertexDistance) {
        points_.push_back({pos, now, stroke_});
        if (static_cast<int>(points_.size()) > std::max(2, maxPoints))
            points_.erase(points_.begin());
    }
}

float TrailRenderer::AlphaOf(const Point& p) const {
    if (time <= 0.0f) return 0.0f;
    double age = engine().time().time - p.born;
    // With time 5, a point 2 seconds old gives 1 - 2/5 = 0.6.
    return std::clamp(1.0f - float(age / time), 0.0f, 1.0f);
}

}  // namespace rh
