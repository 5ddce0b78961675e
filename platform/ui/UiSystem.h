#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EngineSystem.h"
#include "platform/core/Ref.h"
#include "platform/render/RenderOverlay.h"
#include "platform/ui/Font.h"
#include "platform/ui/Rect.h"

union SDL_Event;

namespace rh {

class Canvas;
class Graphic;
class InputField;
class Selectable;
class GameObject;
class RectTransform;
class UiFocus;

// The UI facility: lays out every canvas, routes mouse and touch to the top-most graphic under
// the pointer (and so to its selectable), delivers text input to the focused input field and
// draws the canvases over the 3D view. Pointer positions are screen pixels, top-left origin,
// as SDL gives them.
class UiSystem : public EngineSystem, public RenderOverlay {
public:
    UiSystem();
    ~UiSystem() override;

    void Attach(Engine& engine) override;
    void BeginFrame() override;  // delivers the pointer events gathered since the last frame
    void EndFrame() override;    // keyboard and pad presses of buttons, after the updates
    void OnSceneUnload() override;

    // From the window's SDL events (mouse, finger, text input, editing keys).
    void HandleSdlEvent(const SDL_Event& event);

    // Pointer input, also for scripts and tests. Touches use ids >= 1, the mouse id 0.
    void PointerDown(int pointerId, const Vector2& screenPixels);
    void PointerMove(int pointerId, const Vector2& screenPixels);
    void PointerUp(int pointerId, const Vector2& screenPixels);
    // Presses and releases the centre of the object's rectangle (top-most widget wins, as a
    // real click would). False with a log line when no such active UI object exists.
    bool ClickObject(const std::string& name);
    // Types into the focused input field; false when none has focus.
    bool TypeText(const std::string& utf8);
    // "backspace", "delete", "left", "right", "home", "end"; "enter", "tab", "up", "down" and
    // "escape" end the typing, and the focus then takes that key as it would off a field.
    bool PressEditKey(const std::string& key);
    // The field whose typing a key ended in this frame and that key ("" for none).
    InputField* endedField() const { return endedField_.get(); }
    const std::string& endedBy() const { return endedBy_; }

    // The top-most raycast graphic at a screen point (top-left origin), or null.
    Graphic* HitTest(const Vector2& screenPixels) const;
    InputField* focused() const { return focused_.get(); }
    void Focus(InputField* field);

    // Screen size the layout uses (window drawable, or settings when headless).
    Vector2 screenSize() const;
    // The raycast graphics with their screen rectangles, top-most first: what a click meets.
    struct Hit {
        Graphic* graphic;
        Rect rect;
    };
    std::vector<Hit> HitOrder() const;
    // How many times the graphics behind HitOrder were gathered: only when an object, a
    // component or a canvas's order changed, not every frame.
    size_t hitListBuilds() const { return hitListBuilds_; }
    // True when a click at the centre of the selectable's rectangle would reach it; many
    // questions in one go can share one HitOrder.
    bool CanClick(const Selectable& s) const;
    bool CanClick(const Selectable& s, const std::vector<Hit>& hits) const;
    // Keyboard and pad focus (the scene's KeyNavigation and KeyShortcut keys).
    UiFocus& keyFocus() { return *keyFocus_; }
    const Font& font(bool bold) const;

    // RenderOverlay: the canvases' quads for this frame.
    void BuildOverlay(UiDrawList& out, int width, int height) override;

private:
    struct UiEvent {
        enum Kind { Down, Move, Up, Text, Key } kind;
        int id;
        Vector2 pos;
        std::string text;
    };
    struct Pointer {
        Ref<Selectable> pressed;
        Ref<Selectable> hovered;
    };
    void DrawCaret(UiDrawList& out, const InputField& field, float scale) const;
    Selectable* SelectableAt(const Vector2& screenPixels) const;
    static Graphic* FirstHit(const std::vector<Hit>& hits, const Vector2& screenPixels);
    static Selectable* SelectableOf(Graphic* g);
    std::vector<Canvas*> SortedCanvases() const;
    // The enabled graphics of the active canvases, top-most first, gathered again when the
    // scene's objects or the canvases' order changed since the last time.
    struct Listed {
        Graphic* graphic;
        RectTransform* rect;
    };
    const std::vector<Listed>& HitList() const;
    bool HitListCurrent() const;
    void CollectGraphics(GameObject& go, std::vector<Graphic*>& out) const;
    void ApplyLooks();
    void ApplyLayouts();
    void LoadFonts() const;

    std::vector<UiEvent> queue_;
    Vector2 layoutSize_{0.0f, 0.0f};  // set while an overlay of another size is built
    std::map<int, Pointer> pointers_;
    Ref<InputField> focused_;
    mutable std::unique_ptr<Font> regular_, bold_;
    mutable bool fontsTried_ = false;
    std::unique_ptr<UiFocus> keyFocus_;
    bool textInputOn_ = false;
    void HoldGameInput(bool hold);
    bool holdingInput_ = false;
    Ref<InputField> endedField_;
    std::string endedBy_;
    mutable std::vector<Listed> hitList_;
    mutable std::vector<std::pair<Canvas*, int>> hitCanvases_;  // each with its sortingOrder
    mutable uint64_t hitListVersion_ = 0;
    mutable bool hitListBuilt_ = false;
    mutable size_t hitListBuilds_ = 0;
};

}  // namespace rh
