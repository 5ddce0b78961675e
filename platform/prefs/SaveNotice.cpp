/*
 * Builds a banner of text at the top of the screen from plain game objects; the component Open
 * puts on the root then counts down in Update and destroys that root, taking the banner and label
 * with it.
 */
#include "platform/prefs/SaveNotice.h"

#include "platform/core/ConstructionBatch.h"
#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace rh {

namespace {
// Over the scenes' panels, under an advert.
constexpr int kNoticeOrder = 9000;
}  // namespace

GameObject* SaveNotice::Open(Engine& engine) {
    ConstructionBatch batch(engine);
    GameObject* root = engine.CreateGameObject(kRootName);
    root->AddComponent<Canvas>()->sortingOrder = kNoticeOrder;

    GameObject* banner = engine.CreateGameObject("Save Notice Banner", root);
    auto* rect = banner->AddComponent<RectTransform>();
    rect->anchorMin = rect->anchorMax = {0.5f, 1.0f};
    rect->anchoredPosition = {0.0f, -70.0f};
    rect->sizeDelta = {900.0f, 90.0f};
    auto* back = banner->AddComponent<Image>();
    back->color = {0.10f, 0.08f, 0.16f, 0.85f};
    back->cornerRadius = 24.0f;
    // Touches pass through to whatever lies under the banner; the text below does the same.
    back->raycastTarget = false;

    GameObject* label = engine.CreateGameObject("Save Notice Text", banner);
    auto* labelRect = label->AddComponent<RectTransform>();
    // Opposite corners and no size delta: the label fills the banner.
    labelRect->anchorMin = {0.0f, 0.0f};
    labelRect->anchorMax = {1.0f, 1.0f};
    labelRect->sizeDelta = {0.0f, 0.0f};
    auto* text = label->AddComponent<Text>();
    text->text = kMessage;
    text->fontSize = 40.0f;
    text->color = {1.0f, 0.86f, 0.40f, 1.0f};
    text->raycastTarget = false;

    root->AddComponent<SaveNotice>();
    engine.DontDestroyOnLoad(root);
    return root;
}

void SaveNotice::Update() {
    // Unscaled time, so the notice still goes away while game time is slowed or stopped.
    remaining_ -= time().unscaledDeltaTime;
    if (remaining_ <= 0.0f) engine().Destroy(&gameObject());
}

}  // namespace rh
