#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/assets/FieldCodec.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

// One small tween of an Animator, driven by a bool parameter ("" = plays from enable on).
//   mode "hold":  while the parameter is true, move from rest to `to`; when false, back to rest.
//   mode "flash": each time the parameter turns true, go to `to` and back to rest once.
//   mode "loop":  while true, go back and forth between rest and `to`; when false, back to rest.
//   mode "once":  each time it turns true, go from `from` to `to` and stay (a pop-in).
// property: "color" (of the target's Graphic), "alpha", "scale" (local scale, a uniform
// number or [x,y,z]), "position" (anchoredPosition of a RectTransform, else local position),
// "rotation" (local Euler degrees). The rest value is what the target had at the first play.
struct AnimatorTween {
    enum class Mode { Hold, Flash, Loop, Once };
    enum class Property { Color, Alpha, Scale, Position, Rotation };
    std::string parameter;
    Ref<GameObject> target;  // null: the animator's own object
    Property property = Property::Color;
    Mode mode = Mode::Hold;
    Vector4 from{0.0f};
    bool hasFrom = false;  // "once" without "from" starts from the rest value
    Vector4 to{1.0f};
    float duration = 0.25f;
    float delay = 0.0f;
    std::string ease = "smooth";  // "linear", "smooth", "back" (overshoot), "bounce"
};

template <>
struct FieldCodec<AnimatorTween> {
    static void Read(const nlohmann::json& j, BindContext& ctx, AnimatorTween& out);
};

// Bool parameters driving tweens. Runs on game time unless unscaledTime (a paused game
// freezes it like everything else).
class Animator : public Behaviour {
public:
    std::vector<AnimatorTween> tweens;
    bool unscaledTime = false;

    static void Fields(FieldBinder<Animator>& f);

    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    // True while any tween still moves.
    bool isAnimating() const;

    void OnEnable() override;
    void Update() override;

private:
    struct Track {
        bool started = false;  // rest captured
        Vector4 rest{0.0f};
        float t = 0.0f;  // seconds into the current run
        bool running = false;
        bool forward = true;  // towards `to` (hold/loop), or the flash's first half
        float value = 0.0f;   // 0 rest .. 1 `to` (hold/loop/flash)
    };
    void Begin(size_t i, bool on);
    void Step(size_t i, float dt);
    void Apply(size_t i, float amount);
    Vector4 Read(const AnimatorTween& tw) const;
    void Write(const AnimatorTween& tw, const Vector4& v) const;
    GameObject* TargetOf(const AnimatorTween& tw) const;

    std::map<std::string, bool> params_;
    std::vector<Track> tracks_;
};

}  // namespace rh
