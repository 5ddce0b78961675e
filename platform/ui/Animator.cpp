/*
 * Plays tweens on a Graphic's colour or alpha, or on a transform's scale, position or rotation.
 * SetBool and OnEnable call Begin, which notes the rest value once and arms a track; Update then
 * advances the tracks through Step, which turns elapsed time into an amount, and Apply, which
 * eases that amount, blends the end values and hands the result to Write. Tracks pair with tweens
 * by index, so inserting or reordering tweens after one has played gives them another tween's
 * state and rest value.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace rh {

namespace {

// Maps progress to a blend amount, 0 at u = 0 and 1 at u = 1 for every kind. A kind not named here
// falls through to smooth.
float Ease(const std::string& kind, float u) {
    u = std::clamp(u, 0.0f, 1.0f);
    if (kind == "linear") return u;
    if (kind == "back") {
        // c3 must stay c1 + 1, so that v = -1 gives 1 - c3 + c1 = 0 at the start. Halfway, v =
        // -0.5 gives about 1.088, already past the end value.
        const float c1 = 1.70158f, c3 = c1 + 1.0f;
        float v = u - 1.0f;
        return 1.0f + c3 * v * v * v + c1 * v * v;
    }
    if (kind == "bounce") {
        // Four parabolas joined where they reach 1: at u = 1/d the first gives n/d² = 1, and the
        // second starts there with 0.25 + 0.75. Changing n or d alone breaks the joins.
        const float n = 7.5625f, d = 2.75f;
        if (u < 1.0f / d) return n * u * u;
        if (u < 2.0f / d) {
            u -= 1.5f / d;
            return n * u * u + 0.75f;
        }
        if (u < 2.5f / d) {
            u -= 2.25f / d;
            return n * u * u + 0.9375f;
        }
        u -= 2.625f / d;
        return n * u * u + 0.984375f;
    }
    return u * u * (3.0f - 2.0f * u);  // smooth
}

// The property decides what the numbers mean, so it must be known before this is called. A bare 2
// becomes (2, 2, 2) for scale, but fills x alone for alpha, position or rotation.
Vector4 ReadValue(const nlohmann::json& j, BindContext& ctx, AnimatorTween::Property p) {
    if (j.is_number()) {
        float v = j.get<float>();
        return p == AnimatorTween::Property::Scale ? Vector4(v, v, v, 0.0f) : Vector4(v, 0, 0, 0);
    }
    if (p == AnimatorTween::Property::Color) {
        Vector4 c;
        FieldCodec<Vector4>::Read(j, ctx, c);
        return c;
    }
    if (!j.is_array() || j.empty() || j.size() > 4)
        throw BindError("expected a number or an array of up to 4 numbers");
    Vector4 v(0.0f);
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) throw BindError("expected numbers");
        v[int(i)] = j[i].get<float>();
    }
    // A flat scale such as [2, 3] becomes (2, 3, 1); z left at 0 would collapse the object's
    // depth.
    if (p == AnimatorTween::Property::Scale && j.size() == 2) v.z = 1.0f;
    return v;
}

}  // namespace

void FieldCodec<AnimatorTween>::Read(const nlohmann::json& j, BindContext& ctx,
                                     AnimatorTween& out) {
    if (!j.is_object())
        throw BindError("expected a tween {\"parameter\", \"property\", \"to\", ...}");
    // Filled as a local and moved to `out` at the very end, so a BindError leaves `out` untouched.
    AnimatorTween t;
    static const std::map<std::string, AnimatorTween::Property> props = {
        {"color", AnimatorTween::Property::Color},
        {"alpha", AnimatorTween::Property::Alpha},
        {"scale", AnimatorTween::Property::Scale},
        {"position", AnimatorTween::Property::Position},
        {"rotation", AnimatorTween::Property::Rotation}};
    static const std::map<std::string, AnimatorTween::Mode> modes = {
        {"hold", AnimatorTween::Mode::Hold},
        {"flash", AnimatorTween::Mode::Flash},
        {"loop", AnimatorTween::Mode::Loop},
        {"once", AnimatorTween::Mode::Once}};
    // Read ahead of the loop because ReadValue needs it, and the loop would reach "from" before
    // "property" in the sorted keys of a JSON object.
    if (j.contains("property")) {
        if (!j["property"].is_string() || !props.count(j["property"].get<std::string>()))
            throw BindError("property: expected color, alpha, scale, position or rotation");
        t.property = props.at(j["property"].get<std::string>());
    }
    if (!j.contains("to")) throw BindError("tween: needs \"to\"");
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        try {
            if (k == "parameter")
                FieldCodec<std::string>::Read(it.value(), ctx, t.parameter);
            else if (k == "target")
                FieldCodec<Ref<GameObject>>::Read(it.value(), ctx, t.target);
            else if (k == "property")
                continue;
            else if (k == "mode") {
                if (!it->is_string() || !modes.count(it->get<std::string>()))
                    throw BindError("expected hold, flash, loop or once");
                t.mode = modes.at(it->get<std::string>());
            } else if (k == "from") {
                t.from = ReadValue(it.value(), ctx, t.property);
                t.hasFrom = true;
            } else if (k == "to")
                t.to = ReadValue(it.value(), ctx, t.property);
            else if (k == "duration") {
                FieldCodec<float>::Read(it.value(), ctx, t.duration);
                // Step divides by the duration, so zero must not get through.
                if (t.duration <= 0.0f) throw BindError("must be above 0");
            } else if (k == "delay")
                FieldCodec<float>::Read(it.value(), ctx, t.delay);
            else if (k == "ease") {
                FieldCodec<std::string>::Read(it.value(), ctx, t.ease);
                // Checked here since Ease would silently play an unknown name as smooth.
                if (t.ease != "linear" && t.ease != "smooth" && t.ease != "back" &&
                    t.ease != "bounce")
                    throw BindError("expected linear, smooth, back or bounce");
            } else
                throw BindError("unknown key");
        } catch (const BindError& e) {
            // Puts the key in front of the message, as in "tween duration: must be above 0".
            throw BindError("tween " + k + ": " + e.what());
        }
    }
    out = std::move(t);
}

void Animator::Fields(FieldBinder<Animator>& f) {
    f("tweens", &Animator::tweens);
    f("unscaledTime", &Animator::unscaledTime);
}

// Acts on changes only. An unseen name starts as false, so a first SetBool(false) starts nothing,
// and replaying a flash takes a false between two trues.
void Animator::SetBool(const std::string& name, bool value) {
    bool& p = params_[name];
    if (p == value) return;
    p = value;
    for (size_t i = 0; i < tweens.size(); ++i)
        if (tweens[i].parameter == name) Begin(i, value);
}

// Looks up without inserting; a name that was never set reads as false.
bool Animator::GetBool(const std::string& name) const {
    auto it = params_.find(name);
    return it != params_.end() && it->second;
}

bool Animator::isAnimating() const {
    return std::any_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.running; });
}

// Tweens without a parameter begin again on each enable, yet keep the rest value from their first
// play.
void Animator::OnEnable() {
    tracks_.resize(tweens.size());
    for (size_t i = 0; i < tweens.size(); ++i)
        if (tweens[i].parameter.empty()) Begin(i, true);
}

GameObject* Animator::TargetOf(const AnimatorTween& tw) const {
    return tw.target ? tw.target.get() : &gameObject();
}

// Packs the property into a Vector4 in the layout Write unpacks: alpha travels in x, and a
// RectTransform position uses x and y. Without a Graphic, colour and alpha read as ones.
Vector4 Animator::Read(const AnimatorTween& tw) const {
    GameObject* go = TargetOf(tw);
    switch (tw.property) {
        case AnimatorTween::Property::Color:
            if (auto* g = go->GetComponent<Graphic>()) return g->color;
            return Vector4(1.0f);
        case AnimatorTween::Property::Alpha:
            if (auto* g = go->GetComponent<Graphic>()) return Vector4(g->color.a, 0, 0, 0);
            return Vector4(1.0f);
        case AnimatorTween::Property::Scale:
            return Vector4(go->transform().localScale(), 0.0f);
        case AnimatorTween::Property::Position:
            if (auto* rt = go->GetComponent<RectTransform>())
                return Vector4(rt->anchoredPosition, 0.0f, 0.0f);
            return Vector4(go->transform().localPosition(), 0.0f);
        case AnimatorTween::Property::Rotation:
            return Vector4(go->transform().localEulerAngles(), 0.0f);
    }
    return Vector4(0.0f);
}

// Colour replaces all four channels, while alpha leaves the RGB of the Graphic alone. Both do
// nothing when the target has no Graphic.
void Animator::Write(const AnimatorTween& tw, const Vector4& v) const {
    GameObject* go = TargetOf(tw);
    switch (tw.property) {
        case AnimatorTween::Property::Color:
            if (auto* g = go->GetComponent<Graphic>()) g->color = v;
            break;
        case AnimatorTween::Property::Alpha:
            if (auto* g = go->GetComponent<Graphic>()) g->color.a = v.x;
            break;
        case AnimatorTween::Property::Scale:
            go->transform().SetLocalScale(Vector3(v));
            break;
        case AnimatorTween::Property::Position:
            if (auto* rt = go->GetComponent<RectTransform>())
                rt->anchoredPosition = Vector2(v);
            else
                go->transform().SetLocalPosition(Vector3(v));
            break;
        case AnimatorTween::Property::Rotation:
            go->transform().SetLocalEulerAngles(Vector3(v));
            break;
    }
}

void Animator::Begin(size_t i, bool on) {
    // Tweens may have been added since OnEnable, and the index below needs a track for each.
    if (tracks_.size() < tweens.size()) tracks_.resize(tweens.size());
    Track& tr = tracks_[i];
    const AnimatorTween& tw = tweens[i];
    // Captured on the first play only; taking it again in mid-motion would make a half-moved value
    // the new rest.
    if (!tr.started) {
        tr.rest = Read(tw);
        tr.started = true;
    }
    switch (tw.mode) {
        case AnimatorTween::Mode::Hold:
        case AnimatorTween::Mode::Loop:
            // The value is kept, so a hold reversed midway turns back from where it stands: at 0.4
            // of a 0.25 s tween, the return takes 0.1 s. The delay plays no part in these two
            // modes.
            tr.forward = on;
            tr.running = true;
            tr.t = 0.0f;
            break;
        case AnimatorTween::Mode::Flash:
        case AnimatorTween::Mode::Once:
            // Turning false does not cut a flash or a once short; it runs to its end.
            if (!on) return;
            // The clock starts below zero to count the delay: with 0.5 s, Step writes nothing
            // until t climbs from -0.5 to 0.
            tr.t = -tw.delay;
            tr.running = true;
            // Shows the start value right away, so a pop-in with a delay does not sit at its rest
            // look while it waits.
            if (tw.mode == AnimatorTween::Mode::Once) Apply(i, 0.0f);
            break;
    }
}

// Blends by the eased amount. From 1 to 3 with linear ease, amount 0.25 writes 1.5; "back" can
// carry the result beyond `to`.
void Animator::Apply(size_t i, float amount) {
    const AnimatorTween& tw = tweens[i];
    const Track& tr = tracks_[i];
    Vector4 from = tw.mode == AnimatorTween::Mode::Once && tw.hasFrom ? tw.from : tr.rest;
    Vector4 v = from + (tw.to - from) * Ease(tw.ease, amount);
    Write(tw, v);
}

void Animator::Step(size_t i, float dt) {
    const AnimatorTween& tw = tweens[i];
    Track& tr = tracks_[i];
    if (!tr.running) return;
    tr.t += dt;
    if (tr.t < 0.0f) return;  // still in its delay
    switch (tw.mode) {
        case AnimatorTween::Mode::Hold: {
            float target = tr.forward ? 1.0f : 0.0f;
            // The amount moves at 1/duration per second, so a full trip lasts the duration and a
            // partial one proportionally less. The equality test below relies on MoveTowards
            // landing exactly on the target.
            tr.value = MoveTowards(tr.value, target, dt / tw.duration);
            Apply(i, tr.value);
            if (tr.value == target) tr.running = false;
            break;
        }
        case AnimatorTween::Mode::Loop: {
            if (tr.forward) {
                // A triangle wave with a period of two durations. With duration 0.25 and t = 0.3,
                // the phase is 1.2 and the value 0.8, on its way back.
                float phase = std::fmod(tr.t / tw.duration, 2.0f);
                tr.value = phase < 1.0f ? phase : 2.0f - phase;
            } else {
                // Once the parameter is false, the loop walks back from its present value instead
                // of following the wave, and stops at rest.
                tr.value = MoveTowards(tr.value, 0.0f, dt / tw.duration);
                if (tr.value == 0.0f) tr.running = false;
            }
            Apply(i, tr.value);
            break;
        }
        case AnimatorTween::Mode::Flash: {
            float half = tw.duration * 0.5f;
            // Up in the first half, down in the second: with duration 0.2, both t = 0.05 and t =
            // 0.15 give 0.5.
            tr.value = tr.t < half ? tr.t / half : std::max(0.0f, 1.0f - (tr.t - half) / half);
            // A frame may step past the end, so the value is set to exactly 0 and still applied
            // below, leaving the target at rest.
            if (tr.t >= tw.duration) {
                tr.value = 0.0f;
                tr.running = false;
            }
            Apply(i, tr.value);
            break;
        }
        case AnimatorTween::Mode::Once: {
            // Capped at 1 so that the last frame writes the end value before the track stops.
            float u = std::min(1.0f, tr.t / tw.duration);
            Apply(i, u);
            if (u >= 1.0f) tr.running = false;
            break;
        }
    }
}

void Animator::Update() {
    float dt = unscaledTime ? time().unscaledDeltaTime : time().deltaTime;
    if (tracks_.size() < tweens.size()) tracks_.resize(tweens.size());
    for (size_t i = 0; i < tweens.size(); ++i) Step(i, dt);
}

}  // namespace rh
