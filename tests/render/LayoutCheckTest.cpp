#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/EmojiManager.h"
#include "game/GameManager.h"
#include "game/SettingsMenu.h"
#include "garage/ChooseCar.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/GameObject.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "services/GameVersionManager.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// What a player sees of a panel: every text (the box its lines take) and every button a click
// reaches, by path, with the button that owns it (a caption belongs to its button).
struct Item {
    std::string name;
    Rect rect;
    const Selectable* owner;
    bool button;
    std::string words;  // a text's
    const Transform* parent = nullptr;
};

std::string PathOf(const GameObject& go) {
    std::string path = go.name;
    for (Transform* p = go.transform().parent(); p; p = p->parent())
        path = p->gameObject().name + "/" + path;
    return path;
}

const Selectable* OwnerOf(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (auto* s = t->gameObject().GetComponent<Selectable>()) return s;
    return nullptr;
}

bool IsAncestorOrSelf(const GameObject& maybe, const GameObject& of) {
    for (const Transform* t = &of.transform(); t; t = t->parent())
        if (&t->gameObject() == &maybe) return true;
    return false;
}

// A text is seen unless a panel drawn over it (a graphic above its own, not a button) lies over
// its middle; a button over it does not hide it, that is an overlap to report.
bool Seen(const Text& text, const std::vector<UiSystem::Hit>& hits, const Rect& drawn) {
    size_t own = hits.size();  // where the text's own panel or button is in the hit order
    for (size_t i = 0; i < hits.size() && own == hits.size(); ++i)
        if (IsAncestorOrSelf(hits[i].graphic->gameObject(), text.gameObject())) own = i;
    for (size_t i = 0; i < own; ++i)
        if (hits[i].rect.Contains(drawn.center()) && !OwnerOf(hits[i].graphic->gameObject()))
            return false;
    return true;
}

std::vector<Item> SeenItems(Engine& engine) {
    auto* ui = engine.System<UiSystem>();
    const std::vector<UiSystem::Hit> hits = ui->HitOrder();
    std::vector<Item> out;
    for (Selectable* s : engine.FindObjectsOfType<Selectable>()) {
        auto* rt = s->gameObject().GetComponent<RectTransform>();
        if (rt && s->isActiveAndEnabled() && ui->CanClick(*s, hits))
            out.push_back({PathOf(s->gameObject()), rt->screenRect(), s, true, "", nullptr});
    }
    for (Text* t : engine.FindObjectsOfType<Text>()) {
        if (!t->isActiveAndEnabled() || t->text.empty() || t->drawColor().a <= 0.0f) continue;
        auto* canvas = t->gameObject().GetComponentInParent<Canvas>();
        if (!canvas || !canvas->enabled()) continue;
        const Rect drawn = t->DrawnRect(canvas->scaleFactor());
        if (drawn.width <= 0.0f || !Seen(*t, hits, drawn)) continue;
        out.push_back({PathOf(t->gameObject()) + " \"" + t->text + "\"", drawn,
                       OwnerOf(t->gameObject()), false, t->text, t->transform().parent()});
    }
    return out;
}

bool Overlap(const Rect& a, const Rect& b) {
    const float slack = 1.0f;  // touching edges are fine
    return a.xMin() + slack < b.xMax() && b.xMin() + slack < a.xMax() &&
           a.yMin() + slack < b.yMax() && b.yMin() + slack < a.yMax();
}

bool Inside(const Rect& r, const Rect& area) {
    return r.xMin() >= area.xMin() - 1 && r.xMax() <= area.xMax() + 1 &&
           r.yMin() >= area.yMin() - 1 && r.yMax() <= area.yMax() + 1;
}

// A text or button may overlap only what is part of the same button (its caption), and a text
// its own drop shadow (the same words beside it).
bool MayOverlap(const Item& a, const Item& b) {
    if (a.owner && a.owner == b.owner) return true;
    return !a.button && !b.button && a.words == b.words && a.parent == b.parent;
}

struct ScreenSize {
    int width, height;
};

// Landscape screens get a notch at each side, portrait ones at the top and bottom, so the safe
// area is always narrower than the screen.
Rect SafeAreaFor(const ScreenSize& size) {
    const bool portrait = size.height > size.width;
    const float inset = 0.04f * float(portrait ? size.height : size.width);
    return portrait ? Rect(0, inset, float(size.width), float(size.height) - 2 * inset)
                    : Rect(inset, 0, float(size.width) - 2 * inset, float(size.height));
}

struct Step {
    const char* name;
    int scene;
    std::function<void(Engine&)> show;  // opens the panel to look at (or nothing)
};

// Shows or hides an object by its path from an active root, shown or not.
void Show(Engine& e, const std::string& path, bool on) {
    const auto slash = path.find('/');
    GameObject* go = e.Find(path.substr(0, slash));
    for (size_t at = slash; go && at != std::string::npos;) {
        const size_t next = path.find('/', at + 1);
        const std::string name =
            path.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        GameObject* found = nullptr;
        for (Transform* c : go->transform().children())
            if (c->gameObject().name == name) found = &c->gameObject();
        go = found;
        at = next;
    }
    ASSERT_TRUE(go) << path;
    go->SetActive(on);
}

// The final panel with one emoji in particular (the game picks one at random).
std::function<void(Engine&)> EndWith(bool win, const std::string& emoji) {
    return [=](Engine& e) {
        auto* gm = e.FindObjectOfType<GameManager>();
        win ? gm->WinEvnet.Invoke() : gm->LoseEvent.Invoke();
        auto* emojis = e.FindObjectOfType<EmojiManager>();
        for (Transform* c : emojis->transform().children()) e.DestroyImmediate(&c->gameObject());
        const Template* t = e.assets().Load<Template>("Emojis/" + emoji);
        ASSERT_TRUE(t) << emoji;
        GameObject* copy = e.Instantiate(*t, &emojis->transform());
        copy->transform().SetLocalScale(Vector3(EmojiManager::kEmojiScale));
    };
}

std::vector<Step> Panels() {
    auto settings = [](Engine& e) { e.FindObjectOfType<SettingsMenu>()->Open(); };
    auto click = [](const char* name) {
        return [name](Engine& e) { e.System<UiSystem>()->ClickObject(name); };
    };
    auto level = [](Engine& e) { return e.FindObjectOfType<GameManager>(); };
    auto named = [](Engine& e) { e.System<PlayerPrefs>()->SetString("name", "Robin"); };
    return {
        {"menu", 0, nullptr},
        {"menu settings", 0, settings},
        {"menu erase question", 0, click("Erase Button")},
        {"lobby nickname", 0, click("Online Button")},
        {"lobby", 0,
         [=](Engine& e) {
             named(e);
             Show(e, "Canvas/Safe Area/Lobby Panel/Nickname Panel", false);
             click("Online Button")(e);
         }},
        {"garage, a car to buy", 0, [](Engine&) { ChooseCar::chosenCar = 2; }},
        {"menu update", 0,
         [](Engine& e) { e.FindObjectOfType<GameVersionManager>()->SetGameVersion(99); }},
        {"level", 1, nullptr},
        {"pause", 1, [=](Engine& e) { level(e)->PauseMenu(); }},
        {"pause settings", 1, [=](Engine& e) { level(e)->PauseMenu(), settings(e); }},
        {"won, Cool", 1, EndWith(true, "Win/Cool")},
        {"won, Grin", 1, EndWith(true, "Win/Grin")},
        {"won, Laugh", 1, EndWith(true, "Win/Laugh")},
        {"won, Star Eyes", 1, EndWith(true, "Win/Star Eyes")},
        {"lost, Cry", 1, EndWith(false, "Lose/Cry")},
        {"lost, Dizzy", 1, EndWith(false, "Lose/Dizzy")},
        {"lost, Sad", 1, EndWith(false, "Lose/Sad")},
        {"lost, Shocked", 1, EndWith(false, "Lose/Shocked")},
        {"match loading", 2, nullptr},
        {"match race", 2, [](Engine& e) { Show(e, "Canvas/Loading Panel", false); }},
        {"match result", 2,
         [](Engine& e) {
             Show(e, "Canvas/Loading Panel", false);
             Show(e, "Canvas/Final Panel", true);
         }},
    };
}

// Every panel of the menu, the level and the match at eight sizes (a phone's browser among
// them), both ways up, each with a notch: no text or button overlaps another, and each stays
// on the screen and in its safe area. The layout pictures in docs/ are these panels (docs/layout.script).
TEST(LayoutCheck, NoTextOrButtonOverlapsOrLeavesTheSafeAreaOnAnyPanelAtAnySize) {
    const ScreenSize sizes[] = {{800, 600}, {1280, 720},  {1920, 1080}, {2560, 1440},
                                {600, 800}, {1440, 2560}, {390, 844},   {844, 390}};
    for (const ScreenSize& size : sizes) {
        const Rect screen(0, 0, float(size.width), float(size.height));
        const Rect safe = SafeAreaFor(size);
        for (const Step& step : Panels()) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                         step.name);
            Settings s;
            s.Set("width", std::to_string(size.width));
            s.Set("height", std::to_string(size.height));
            s.Set("safe-area", std::to_string(int(safe.x)) + "," + std::to_string(int(safe.y)) +
                                   "," + std::to_string(int(safe.width)) + "," +
                                   std::to_string(int(safe.height)));
            s.Set("embedded-port", FreeLoopbackPort());
            s.Set("store-url", "https://example.org/roadhop");  // STORE PAGE shown
            std::unique_ptr<Engine> engine = MakeEngine(s);
            ASSERT_TRUE(engine->LoadSceneNow(step.scene));
            RunFrames(*engine, 3);
            if (step.show) step.show(*engine);
            RunFrames(*engine, 2);
            ASSERT_EQ(engine->scenes().ActiveSceneIndex(), step.scene);
            const std::vector<Item> items = SeenItems(*engine);
            EXPECT_GE(items.size(), 1u);
            for (size_t i = 0; i < items.size(); ++i) {
                EXPECT_TRUE(Inside(items[i].rect, screen)) << items[i].name << " leaves the screen";
                EXPECT_TRUE(Inside(items[i].rect, safe))
                    << items[i].name << " leaves the safe area";
                for (size_t j = i + 1; j < items.size(); ++j) {
                    if (MayOverlap(items[i], items[j])) continue;
                    EXPECT_FALSE(Overlap(items[i].rect, items[j].rect))
                        << items[i].name << " overlaps " << items[j].name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace rh::test
