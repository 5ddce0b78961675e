/*
 * Runs the UI's frame: SDL events are queued as they arrive and handled in BeginFrame, before
 * layouts, key focus and looks are brought up to date. EndFrame then lets UiFocus act on keys, and
 * BuildOverlay lays out again for the target size and draws the canvases back to front. Pointer
 * handling finds its control through a front-to-back list of graphics, cached until the hierarchy
 * or a canvas's order changes. The focused text field is shared state: it receives typed text and
 * edit keys, and holds back the game's input meanwhile.
 */
#include "platform/ui/UiSystem.h"

#include <SDL.h>

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/PortraitLayout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/StackLayout.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFocus.h"

namespace rh {

UiSystem::UiSystem() = default;

// Defined where UiFocus is a complete type, which destroying the unique_ptr in keyFocus_ requires.
UiSystem::~UiSystem() = default;

// Must run before the first BeginFrame, which uses keyFocus_ unchecked. With no render system no
// SDL events are received, but ClickObject, TypeText and PressEditKey still work when called
// directly.
void UiSystem::Attach(Engine& engine) {
    EngineSystem::Attach(engine);
    keyFocus_ = std::make_unique<UiFocus>(engine, *this);
    if (auto* render = engine.System<RenderSystem>()) {
        render->AddOverlay(this);
        render->AddEventListener([this](const SDL_Event& e) { HandleSdlEvent(e); });
    }
}

Vector2 UiSystem::screenSize() const {
    // Set while BuildOverlay runs, so layouts follow the target being drawn rather than the
    // window.
    if (layoutSize_.x > 0.0f) return layoutSize_;
    if (auto* render = engine().System<RenderSystem>())
        return {float(render->width()), float(render->height())};
    return {float(engine().settings().GetInt("width", 1280)),
            float(engine().settings().GetInt("height", 720))};
}

const Font& UiSystem::font(bool bold) const {
    LoadFonts();
    return bold ? *bold_ : *regular_;
}

void UiSystem::LoadFonts() const {
    if (fontsTried_) return;
    // Set before loading so that a failed load is not repeated, and logged, on every call. Both
    // Font objects are created either way, which is what lets font() dereference them.
    fontsTried_ = true;
    regular_ = std::make_unique<Font>();
    bold_ = std::make_unique<Font>();
    std::string error;
    // 48 pixels keeps labels crisp up to about twice that size and costs one small atlas.
    if (!regular_->Load(Font::DefaultPath(false), 48.0f, error))
        engine().log().Error("UI font: " + error + "; texts are not drawn");
    error.clear();
    if (!bold_->Load(Font::DefaultPath(true), 48.0f, error)) {
        engine().log().Warning("UI bold font: " + error + "; using the regular face");
        bold_->Load(Font::DefaultPath(false), 48.0f, error);
    }
}

// Only queues; the controls see nothing until BeginFrame. Positions are in pixels from the top
// left, as SDL gives them for the mouse.
void UiSystem::HandleSdlEvent(const SDL_Event& e) {
    Vector2 screen = screenSize();
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events too; their mouse echo would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            queue_.push_back({e.type == SDL_MOUSEBUTTONDOWN ? UiEvent::Down : UiEvent::Up,
                              0,
                              Vector2(float(e.button.x), float(e.button.y)),
                              {}});
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            queue_.push_back({UiEvent::Move, 0, Vector2(float(e.motion.x), float(e.motion.y)), {}});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            UiEvent::Kind k = e.type == SDL_FINGERDOWN ? UiEvent::Down
                              : e.type == SDL_FINGERUP ? UiEvent::Up
                                                       : UiEvent::Move;
            // Id 0 belongs to the mouse, so fingers get 1 to 1000000: finger 0 becomes 1 and
            // finger 7 becomes 8. The unsigned cast keeps a negative finger id from giving a
            // negative remainder.
            int id = 1 + int(uint64_t(e.tfinger.fingerId) % 1000000u);
            // SDL reports finger positions as fractions of the window: 0.5 across a width of 1280
            // is pixel 640.
            queue_.push_back({k, id, Vector2(e.tfinger.x * screen.x, e.tfinger.y * screen.y), {}});
            break;
        }
        case SDL_TEXTINPUT:
            queue_.push_back({UiEvent::Text, 0, {}, e.text.text});
            break;
        case SDL_KEYDOWN: {
            // Edit keys are queued only while a field has the focus. Typed text is queued
            // regardless, and TypeText drops it if no field is there to take it.
            if (!focused_) break;
            const char* key = nullptr;
            switch (e.key.keysym.sym) {
                case SDLK_BACKSPACE:
                    key = "backspace";
                    break;
                case SDLK_DELETE:
                    key = "delete";
                    break;
                case SDLK_LEFT:
                    key = "left";
                    break;
                case SDLK_RIGHT:
                    key = "right";
                    break;
                case SDLK_HOME:
                    key = "home";
                    break;
                case SDLK_END:
                    key = "end";
                    break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    // Alt+Enter is the fullscreen switch, which leaves the typing alone.
                    if (!(e.key.keysym.mod & KMOD_ALT)) key = "enter";
                    break;
                case SDLK_TAB:
                    key = "tab";
                    break;
                case SDLK_UP:
                    key = "up";
                    break;
                case SDLK_DOWN:
                    key = "down";
                    break;
                case SDLK_ESCAPE:
                    key = "escape";
                    break;
                default:
                    break;
            }
            if (key) queue_.push_back({UiEvent::Key, 0, {}, key});
            break;
        }
        default:
            break;
    }
}

void UiSystem::HoldGameInput(bool hold) {
    auto* input = engine().System<InputSystem>();
    // Acting only on a change keeps holds and releases paired, so BeginFrame can ask for a release
    // every frame.
    if (!input || hold == holdingInput_) return;
    if (hold)
        input->HoldGameInput();
    else
        input->ReleaseGameInput();
    holdingInput_ = hold;
}

void UiSystem::BeginFrame() {
    // These last one frame: PressEditKey sets them while the queue is handled, and UiFocus reads
    // them in EndFrame.
    endedField_.Reset();
    endedBy_.clear();
    if (!focused_) HoldGameInput(false);  // the field went without ending its edit
    std::vector<UiEvent> events;
    // Handlers may queue events or clear the queue, as OnSceneUnload does; the swap keeps that
    // from disturbing the loop, and new events wait for the next frame.
    events.swap(queue_);
    for (const UiEvent& e : events) {
        switch (e.kind) {
            case UiEvent::Down:
                PointerDown(e.id, e.pos);
                break;
            case UiEvent::Move:
                PointerMove(e.id, e.pos);
                break;
            case UiEvent::Up:
                PointerUp(e.id, e.pos);
                break;
            case UiEvent::Text:
                TypeText(e.text);
                break;
            case UiEvent::Key:
                PressEditKey(e.text);
                break;
        }
    }
    // The order matters: UiFocus reads rectangles to find what is reachable, so layouts come
    // first, and it may move the key focus, so looks come after it.
    ApplyLayouts();
    keyFocus_->BeginFrame();
    ApplyLooks();
}

void UiSystem::EndFrame() {
    keyFocus_->EndFrame();
}

void UiSystem::OnSceneUnload() {
    keyFocus_->Clear();
    pointers_.clear();
    queue_.clear();
    Focus(nullptr);
}

std::vector<Canvas*> UiSystem::SortedCanvases() const {
    std::vector<Canvas*> out;
    for (Canvas* c : engine().FindObjectsOfType<Canvas>()) {
        if (!c->enabled()) continue;
        // A canvas inside another is drawn as part of it.
        Transform* p = c->transform().parent();
        // The search starts at the parent so that a canvas does not count as its own outer canvas.
        if (p && p->gameObject().GetComponentInParent<Canvas>()) continue;
        out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

// Lists a parent before its children and siblings in order, which is the drawing order, later over
// earlier. An inactive object drops its whole subtree, while a disabled graphic drops only itself.
void UiSystem::CollectGraphics(GameObject& go, std::vector<Graphic*>& out) const {
    if (!go.activeInHierarchy()) return;
    for (Graphic* g : go.GetComponents<Graphic>())
        if (g->enabled()) out.push_back(g);
    for (Transform* c : go.transform().children()) CollectGraphics(c->gameObject(), out);
}

bool UiSystem::HitListCurrent() const {
    // The version is compared before the stored canvas pointers are read below. They are raw
    // pointers, valid only while the hierarchy is the one they were collected from.
    if (!hitListBuilt_ || hitListVersion_ != engine().hierarchyVersion()) return false;
    return std::all_of(hitCanvases_.begin(), hitCanvases_.end(),
                       [](const auto& c) { return c.first->sortingOrder == c.second; });
}

const std::vector<UiSystem::Listed>& UiSystem::HitList() const {
    if (HitListCurrent()) return hitList_;
    std::vector<Graphic*> all;
    hitCanvases_.clear();
    for (Canvas* c : SortedCanvases()) {
        hitCanvases_.emplace_back(c, c->sortingOrder);
        CollectGraphics(c->gameObject(), all);
    }
    hitList_.clear();
    // Reversed from drawing order so that the first match is the topmost. If a lower canvas draws
    // A then B and a higher one C, the list is C, B, A.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (RectTransform* rt = (*it)->rectTransform()) hitList_.push_back({*it, rt});
    hitListVersion_ = engine().hierarchyVersion();
    hitListBuilt_ = true;
    ++hitListBuilds_;
    return hitList_;
}

// Rectangles are read fresh each time: layouts, tweens and the screen size move them
// without changing what is listed.
std::vector<UiSystem::Hit> UiSystem::HitOrder() const {
    // raycastTarget is read here rather than when the list is built, so switching it takes effect
    // without a rebuild.
    std::vector<Hit> hits;
    for (const Listed& l : HitList())
        if (l.graphic->raycastTarget) hits.push_back({l.graphic, l.rect->screenRect()});
    return hits;
}

// The point is in the rectangles' pixels (bottom-left origin).
Graphic* UiSystem::FirstHit(const std::vector<Hit>& hits, const Vector2& p) {
    for (const Hit& h : hits)
        if (h.rect.Contains(p)) return h.graphic;
    return nullptr;
}

Graphic* UiSystem::HitTest(const Vector2& screenPixels) const {
    // Pointer positions count y from the top and rectangles from the bottom: on a screen 720 high,
    // y 100 becomes 620.
    return FirstHit(HitOrder(), Vector2(screenPixels.x, screenSize().y - screenPixels.y));
}

// Climbs from the graphic to the nearest active control, so a hit on a button's label counts as
// the button. A control that is active but not interactable is still returned, and thus blocks
// what lies behind it.
Selectable* UiSystem::SelectableOf(Graphic* g) {
    if (!g) return nullptr;
    for (Transform* t = &g->transform(); t; t = t->parent())
        for (Selectable* s : t->gameObject().GetComponents<Selectable>())
            if (s->isActiveAndEnabled()) return s;
    return nullptr;
}

Selectable* UiSystem::SelectableAt(const Vector2& screenPixels) const {
    return SelectableOf(HitTest(screenPixels));
}

bool UiSystem::CanClick(const Selectable& s) const {
    return CanClick(s, HitOrder());
}

bool UiSystem::CanClick(const Selectable& s, const std::vector<Hit>& hits) const {
    auto* rt = s.gameObject().GetComponent<RectTransform>();
    if (!rt || !rt->isActiveAndEnabled()) return false;
    // Only the centre is tried, so a control whose centre is covered counts as not clickable even
    // if its edges show. Both sides are in bottom-left pixels and need no flip. `hits` holds
    // rectangles as they were when read, so it should come from the current layout.
    return SelectableOf(FirstHit(hits, rt->screenRect().center())) == &s;
}

void UiSystem::PointerDown(int pointerId, const Vector2& pos) {
    keyFocus_->Clear();
    Selectable* s = SelectableAt(pos);
    InputField* field = focused_.get();
    // A press anywhere else, even on empty space, ends the edit before the new control hears of
    // its press.
    if (field && s != field) field->DeactivateInputField();
    Pointer& p = pointers_[pointerId];
    // Left empty when the control is not interactable, so that the matching PointerUp reports
    // nothing to it.
    p.pressed.Reset();
    if (s && s->IsInteractable()) {
        p.pressed.Reset(s);
        s->OnPointerDown(pointerId);
    }
    PointerMove(pointerId, pos);
}

void UiSystem::PointerMove(int pointerId, const Vector2& pos) {
    if (pointerId != 0) return;  // only the mouse hovers
    Selectable* s = SelectableAt(pos);
    Pointer& p = pointers_[pointerId];
    // Enter and exit are sent on a change only; moving within one control, children included,
    // sends neither.
    if (p.hovered.get() == s) return;
    if (Selectable* old = p.hovered.get()) old->OnPointerExit();
    p.hovered.Reset(s);
    if (s) s->OnPointerEnter();
}

void UiSystem::PointerUp(int pointerId, const Vector2& pos) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    Selectable* pressed = it->second.pressed.get();
    // The record is emptied, and a finger's erased, before OnPointerUp runs, so the handler may
    // change pointers_ without leaving `it` in use. The mouse's record stays, as it also holds
    // what is hovered.
    it->second.pressed.Reset();
    if (pointerId != 0) pointers_.erase(it);
    // The flag says whether the release came over the control that was pressed, so a control can
    // tell a click from a press that slid off.
    if (pressed) pressed->OnPointerUp(pointerId, SelectableAt(pos) == pressed);
    ApplyLooks();
}

bool UiSystem::ClickObject(const std::string& name) {
    for (RectTransform* rt : engine().FindObjectsOfType<RectTransform>()) {
        if (rt->gameObject().name != name || !rt->isActiveAndEnabled()) continue;
        // Goes through the ordinary pointer path at the object's centre, so whatever lies on top
        // there gets the press. The result true means that an active object of that name was
        // found, not that it reacted.
        Vector2 c = rt->screenRect().center();
        Vector2 pos(c.x, screenSize().y - c.y);
        PointerDown(0, pos);
        PointerUp(0, pos);
        return true;
    }
    engine().log().Warning("Click: no active UI object named \"" + name + "\"");
    return false;
}

bool UiSystem::TypeText(const std::string& utf8) {
    InputField* f = focused_.get();
    if (!f) return false;
    f->InsertText(utf8);
    return true;
}

bool UiSystem::PressEditKey(const std::string& key) {
    InputField* f = focused_.get();
    if (!f) return false;
    if (key == "backspace")
        f->Backspace();
    else if (key == "delete")
        f->Delete();
    else if (key == "left")
        f->MoveCaret(-1);
    else if (key == "right")
        f->MoveCaret(1);
    else if (key == "home")
        f->SetCaretPosition(0);
    else if (key == "end")
        f->SetCaretPosition(1 << 30);
    else if (key == "enter" || key == "tab" || key == "up" || key == "down" || key == "escape") {
        // All five keys submit, Escape included. They differ in endedBy_: on "enter" UiFocus moves
        // to the next control without pressing it, and on the others it treats the key as usual,
        // starting from this field.
        f->Submit();
        endedField_.Reset(f);
        endedBy_ = key;
    } else
        return false;
    return true;
}

void UiSystem::Focus(InputField* field) {
    InputField* old = focused_.get();
    if (old == field) return;
    // Changed before the old field is told, so a nested call for the same field returns at once.
    focused_.Reset(field);
    if (old) old->DeactivateInputField();
    // Letters typed into a field are not the game's keys (B buys, M paints, R replays).
    HoldGameInput(field != nullptr);
    auto* render = engine().System<RenderSystem>();
    bool windowed = render && !render->headless();
    // textInputOn_ limits the SDL calls to real changes: going straight from one field to another
    // leaves text input running. Headless runs make neither call.
    if (field && !textInputOn_ && windowed) SDL_StartTextInput();
    if (!field && textInputOn_ && windowed) SDL_StopTextInput();
    textInputOn_ = field != nullptr && windowed;
}

void UiSystem::ApplyLayouts() {
    const Vector2 screen = screenSize();
    // A screen counts as portrait only when strictly taller than wide, so 720 by 720 does not.
    // Portrait layouts go first, and the stacks are arranged over the result.
    for (PortraitLayout* p : engine().FindObjectsOfType<PortraitLayout>())
        p->Apply(screen.y > screen.x);
    for (StackLayout* s : engine().FindObjectsOfType<StackLayout>()) s->Arrange();
}

void UiSystem::ApplyLooks() {
    for (Selectable* s : engine().FindObjectsOfType<Selectable>())
        if (s->enabled()) s->ApplyLook();
}

void UiSystem::BuildOverlay(UiDrawList& out, int width, int height) {
    layoutSize_ = {float(width), float(height)};
    // Repeated here because the target may differ in size from the one BeginFrame laid out for.
    ApplyLayouts();
    // Needed before the atlases are read: both font pointers are null until the first load.
    LoadFonts();
    out.SetAtlas(0, {&regular_->atlas(), regular_->atlasWidth(), regular_->atlasHeight()});
    out.SetAtlas(1, {&bold_->atlas(), bold_->atlasWidth(), bold_->atlasHeight()});
    ApplyLooks();
    InputField* field = focused_.get();
    for (Canvas* c : SortedCanvases()) {
        float scale = c->scaleFactor();
        std::vector<Graphic*> graphics;
        CollectGraphics(c->gameObject(), graphics);
        for (Graphic* g : graphics) {
            g->Draw(out, scale);
            // Drawing the caret right after its own text puts it above that text but below
            // graphics drawn later.
            if (field && field->caretVisible() && g == field->textComponent.get())
                DrawCaret(out, *field, scale);
        }
    }
    // Drawn last so that no canvas covers the ring.
    keyFocus_->DrawRing(out);
    // Back to zero, which sends screenSize() to the window again.
    layoutSize_ = {0.0f, 0.0f};
}

void UiSystem::DrawCaret(UiDrawList& out, const InputField& field, float scale) const {
    Text* t = field.textComponent.get();
    RectTransform* rt = t ? t->rectTransform() : nullptr;
    if (!rt) return;
    Rect r = rt->canvasRect();
    std::string prefix;
    size_t i = 0;
    // The caret counts code points, not bytes: in "éa" a caret at 1 gives a prefix of two bytes.
    // NextCodepoint moves `i`, and the size test stops a caret position beyond the text.
    for (int n = 0; n < field.caretPosition() && i < field.text().size(); ++n) {
        size_t start = i;
        NextCodepoint(field.text(), i);
        prefix.append(field.text(), start, i - start);
    }
    // The full width places the start of the text and the prefix the caret within it. With x 10,
    // width 200, a centred text of 80 and a prefix of 30, the caret stands at 10 + 60 + 30 = 100.
    float full = t->MeasureWidth(field.text()), before = t->MeasureWidth(prefix);
    int col = static_cast<int>(t->alignment) % 3;
    float x = r.x +
              (col == 0   ? 0.0f
               : col == 1 ? (r.width - full) * 0.5f
                          : r.width - full) +
              before;
    float h = t->fontSize * 1.1f;
    // Centres the caret in the rectangle whatever the row of the alignment. At font size 36 it is
    // 39.6 high, so a rectangle of 60 leaves 10.2 below it.
    float y = r.y + (r.height - h) * 0.5f;
    // Everything above is in canvas units; pixels come in only with this scaling. The width is
    // 0.06 of the font size but at least 2 units, so size 36 gives 2.16 and size 20 gives 2.
    out.AddRect(Vector2(x, y) * scale,
                Vector2(x + std::max(2.0f, t->fontSize * 0.06f), y + h) * scale, t->drawColor());
}

}  // namespace rh
