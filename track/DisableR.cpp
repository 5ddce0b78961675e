/*
 * Shows or hides a piece of scenery by its distance to the player's car. Loading sizes the child
 * array, Start finds the car and fills the entries, and Update passes one flag to the object's own
 * renderer and then to its children's.
 */
#include "track/DisableR.h"

#include "platform/core/DataLimits.h"
#include "platform/core/Engine.h"
#include "platform/render/MeshRenderer.h"

namespace rh {

namespace {
// The template sets only how many entries the array has; start fills them. An entry per
// child, so no more than a file may hold objects.
struct ArraySize {
    static void Read(const nlohmann::json& j, BindContext& ctx,
                     std::vector<Ref<MeshRenderer>>& out) {
        int count = 0;
        FieldCodec<int>::Read(j, ctx, count);
        // Checked before the cast to size_t, in which -1 would turn into a huge count.
        FieldRange::Between(0, static_cast<double>(DataLimits::kMaxObjects)).Check(count);
        out.assign(static_cast<size_t>(count), Ref<MeshRenderer>());
    }
};
}  // namespace

void DisableR::Fields(FieldBinder<DisableR>& f) {
    f.Custom("childMR", [](DisableR& d, const nlohmann::json& j, BindContext& ctx) {
        ArraySize::Read(j, ctx, d.childMR);
    });
}

void DisableR::Start() {
    carHelper = engine().FindObjectOfType<ITrackCar>();
    if (carHelper) playerPos = &carHelper->CarTransform();
    mr = gameObject().GetComponent<MeshRenderer>();
    childCount = transform().childCount();
    log().Debug(std::to_string(childCount));
    for (int i = 0; i < childCount; ++i) {
        // The template's size wins: with 3 entries and 5 children, the last two are never
        // switched.
        if (i >= static_cast<int>(childMR.size())) break;
        childMR[static_cast<size_t>(i)] =
            transform().GetChild(i)->gameObject().GetComponent<MeshRenderer>();
    }
}

void DisableR::Update() {
    if (!playerPos) return;
    distant = transform().position() - playerPos->position();
    // Height counts too, and the limit itself still shows: 120 across and 160 along is exactly
    // 200.
    const bool show = glm::length(distant) <= kShowDistance;
    if (!mr) return;
    mr->SetEnabled(show);
    for (int i = 0; i < childCount; ++i) {
        if (i >= static_cast<int>(childMR.size()) || !childMR[static_cast<size_t>(i)]) return;
        childMR[static_cast<size_t>(i)]->SetEnabled(show);
    }
}

}  // namespace rh
