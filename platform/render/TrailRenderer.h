#pragma once
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/render/RenderMembership.h"

namespace rh {

// A ribbon left behind the object while `emitting`: points every minVertexDistance, each
// fading out after `time` seconds. Ground-hugging trails lie flat (skid marks, with a long
// time they stay on the road); others face the camera. Switching emitting off ends the
// current stroke: the next one starts fresh, so marks are not joined across gaps.
class TrailRenderer : public Behaviour {
public:
    bool emitting = true;
    float time = 5.0f;
    float width = 0.3f;
    float minVertexDistance = 0.2f;
    Color color{0.1f, 0.1f, 0.1f, 0.8f};
    bool groundHugging = true;
    float groundOffset = 0.02f;  // lifts the ribbon off the ground it lies on
    int maxPoints = 2000;

    static void Fields(FieldBinder<TrailRenderer>& f);

    void SetEmitting(bool on);
    void Clear();
    void Update() override;
    void OnEnable() override { listed_.Join(); }
    void OnDisable() override { listed_.Leave(); }

    struct Point {
        Vector3 position;
        double born;  // game time
        int stroke;   // consecutive points of one stroke are joined
    };
    const std::vector<Point>& points() const { return points_; }
    int positionCount() const { return static_cast<int>(points_.size()); }
    // Opacity of a point now (1 new, 0 expired).
    float AlphaOf(const Point& p) const;

private:
    std::vector<Point> points_;
    int stroke_ = 0;
    bool lastEmitting_ = false;
    RenderMembership<TrailRenderer> listed_{*this};  // last: it leaves the render system first
};

}  // namespace rh
