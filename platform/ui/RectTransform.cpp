/*
 * Works out where a UI object lies by walking up its parents to a canvas and then applying
 * anchors, offsets and scale on the way back down. Nothing is cached: each query repeats the walk,
 * so changes to fields or parents show at once. Compute places one rectangle in its parent,
 * Resolve chains those steps, and screenRect turns the result into pixels.
 */
#include "platform/ui/RectTransform.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"

namespace rh {

void RectTransform::Fields(FieldBinder<RectTransform>& f) {
    f("anchorMin", &RectTransform::anchorMin);
    f("anchorMax", &RectTransform::anchorMax);
    f("pivot", &RectTransform::pivot);
    f("anchoredPosition", &RectTransform::anchoredPosition);
    f("sizeDelta", &RectTransform::sizeDelta);
    // The offsets have no storage of their own: they are turned into sizeDelta and
    // anchoredPosition with the pivot of that moment. A later write to any of these three moves
    // the edges again.
    f.Custom("offsetMin", [](RectTransform& r, const nlohmann::json& j, BindContext& ctx) {
        Vector2 v;
        FieldCodec<Vector2>::Read(j, ctx, v);
        r.SetOffsetMin(v);
    });
    f.Custom("offsetMax", [](RectTransform& r, const nlohmann::json& j, BindContext& ctx) {
        Vector2 v;
        FieldCodec<Vector2>::Read(j, ctx, v);
        r.SetOffsetMax(v);
    });
}

// With the anchors spanning (a0, a1) of the parent, the rectangle's corners relative to the
// anchor points are: lower-left = anchoredPosition - sizeDelta * pivot, upper-right =
// anchoredPosition + sizeDelta * (1 - pivot).
Vector2 RectTransform::offsetMin() const {
    return anchoredPosition - sizeDelta * pivot;
}

Vector2 RectTransform::offsetMax() const {
    return anchoredPosition + sizeDelta * (Vector2(1.0f) - pivot);
}

void RectTransform::SetOffsetMin(const Vector2& v) {
    // The opposite edge is read before sizeDelta changes, so it stays put. With size 100, pivot
    // 0.5 and position 0 the edges are -50 and 50; setting the minimum to -20 gives size 70 and
    // position 15, and the maximum is still 50.
    Vector2 max = offsetMax();
    sizeDelta = max - v;
    anchoredPosition = v + sizeDelta * pivot;
}

void RectTransform::SetOffsetMax(const Vector2& v) {
    Vector2 min = offsetMin();
    sizeDelta = v - min;
    anchoredPosition = min + sizeDelta * pivot;
}

Rect RectTransform::Compute(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                            const Vector2& pivot, const Vector2& anchoredPosition,
                            const Vector2& sizeDelta) {
    // Anchors (0,0) to (1,1) in a 1920x1080 parent with sizeDelta (-40,-20), a centred pivot and
    // no offset give size 1880x1060 with its lower-left corner at (20,10).
    Vector2 a0 = parent.position() + anchorMin * parent.size();
    Vector2 a1 = parent.position() + anchorMax * parent.size();
    Vector2 size = (a1 - a0) + sizeDelta;
    Vector2 pivotPoint = a0 + (a1 - a0) * pivot + anchoredPosition;
    Vector2 min = pivotPoint - size * pivot;
    return {min.x, min.y, size.x, size.y};
}

namespace {

// The parent's rectangle and the scale its ancestors put on this object's units.
struct ParentFrame {
    Rect rect;
    Vector2 scale{1.0f};
};

// Keeps the pivot point fixed while the size changes: (100,100) sized 200x100, scaled by 2 about
// its centre, becomes (0,50) sized 400x200.
Rect ScaledAbout(const Rect& r, const Vector2& pivot, const Vector2& scale) {
    Vector2 p = r.position() + r.size() * pivot;
    Vector2 size = r.size() * scale;
    Vector2 min = p - size * pivot;
    return {min.x, min.y, size.x, size.y};
}

// Declared ahead because Resolve and FrameOf call each other, one step up the hierarchy per round.
ParentFrame FrameOf(const Transform* t);

// The final rectangle of an object in canvas units, and the scale its units carry.
ParentFrame Resolve(const Transform& t) {
    GameObject& go = t.gameObject();
    // A canvas ends the walk: its rectangle is the root and scales above it do not count.
    if (Canvas* c = go.GetComponent<Canvas>()) return {c->rect(), Vector2(1.0f)};
    ParentFrame parent = FrameOf(t.parent());
    RectTransform* rt = go.GetComponent<RectTransform>();
    if (!rt) return parent;  // a plain object passes its parent's rectangle through
    // Only the offset and size need the parent's scale; the anchored span comes from a parent
    // rectangle that is already scaled. Under a parent scaled by 2, a sizeDelta of 100 covers 200
    // units.
    Rect r =
        RectTransform::Compute(parent.rect, rt->anchorMin, rt->anchorMax, rt->pivot,
                               rt->anchoredPosition * parent.scale, rt->sizeDelta * parent.scale);
    Vector2 own(t.localScale());
    return {ScaledAbout(r, rt->pivot, own), parent.scale * own};
}

ParentFrame FrameOf(const Transform* t) {
    if (!t) return {Rect(0, 0, 1920, 1080), Vector2(1.0f)};  // no canvas above: reference size
    return Resolve(*t);
}

}  // namespace

Rect RectTransform::canvasRect() const {
    return Resolve(transform()).rect;
}

Rect RectTransform::canvasRectUnscaled() const {
    ParentFrame parent = FrameOf(transform().parent());
    return Compute(parent.rect, anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta);
}

Rect RectTransform::screenRect() const {
    Rect r = canvasRect();
    Canvas* canvas = gameObject().GetComponentInParent<Canvas>();
    // Without a canvas above, canvas units are taken as pixels.
    float s = canvas ? canvas->scaleFactor() : 1.0f;
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

}  // namespace rh
