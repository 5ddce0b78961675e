/*
 * Runs the settings panel: a button that changes a value does so through GameSettings, and Refresh
 * then rewrites the labels from the values now in force. Start creates settings_, so it has to run
 * before the handlers that use it. Rebinding a key spans several frames: RebindKey sets waiting_
 * and turns key navigation off, Update polls CatchKey until a key or Escape arrives, and
 * StopWaiting raises a flag that makes a later Update turn navigation on again. Update also picks
 * up fullscreen switches made elsewhere.
 */
#include "game/SettingsMenu.h"

#include <cctype>
#include <cmath>

#include "game/GameSettings.h"
#include "platform/core/Engine.h"
#include "platform/input/InputLayout.h"
#include "platform/input/InputSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/KeyNavigation.h"
#include "platform/ui/Text.h"

namespace rh {

namespace {
void Say(const Ref<Text>& t, const std::string& s) {
    if (t) t->SetText(s);
}
std::string OnOff(bool on) {
    return on ? "ON" : "OFF";
}
// Rounds to the nearest whole percent instead of cutting off the fraction: 0.346 gives "35%".
std::string Percent(float v) {
    return std::to_string(static_cast<int>(std::lround(v * 100.0f))) + "%";
}
}  // namespace

// Defined here because the header only forward-declares GameSettings, and the unique_ptr needs the
// complete type to delete it.
SettingsMenu::SettingsMenu() = default;
SettingsMenu::~SettingsMenu() = default;

void SettingsMenu::Fields(FieldBinder<SettingsMenu>& f) {
    f("panel", &SettingsMenu::panel);
    f("openedOver", &SettingsMenu::openedOver);
    f("musicText", &SettingsMenu::musicText);
    f("effectsText", &SettingsMenu::effectsText);
    f("muteText", &SettingsMenu::muteText);
    f("fullscreenText", &SettingsMenu::fullscreenText);
    f("windowText", &SettingsMenu::windowText);
    f("vsyncText", &SettingsMenu::vsyncText);
    f("renderScaleText", &SettingsMenu::renderScaleText);
    f("hintText", &SettingsMenu::hintText);
    f("keyTexts", &SettingsMenu::keyTexts);
}

void SettingsMenu::Methods(MethodBinder<SettingsMenu>& m) {
    m("Open", &SettingsMenu::Open);
    m("Close", &SettingsMenu::Close);
    m("MusicDown", &SettingsMenu::MusicDown);
    m("MusicUp", &SettingsMenu::MusicUp);
    m("EffectsDown", &SettingsMenu::EffectsDown);
    m("EffectsUp", &SettingsMenu::EffectsUp);
    m("ToggleMute", &SettingsMenu::ToggleMute);
    m("ToggleFullscreen", &SettingsMenu::ToggleFullscreen);
    m("NextWindowSize", &SettingsMenu::NextWindowSize);
    m("ToggleVsync", &SettingsMenu::ToggleVsync);
    m("ToggleRenderScale", &SettingsMenu::ToggleRenderScale);
    m("RebindKey", &SettingsMenu::RebindKey);
    m("ResetKeys", &SettingsMenu::ResetKeys);
}

std::string SettingsMenu::KeyName(const std::string& path) {
    // Without a '/', find gives npos and npos + 1 wraps to 0, so the whole string is kept.
    std::string name = path.substr(path.find('/') + 1), out;
    for (size_t i = 0; i < name.size(); ++i) {
        // The character functions are undefined for negative char values, hence the unsigned copy.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A capital starts a new word, except at the front: "leftShift" becomes "LEFT SHIFT", with
        // no leading space for a name that begins with a capital.
        if (i > 0 && std::isupper(c)) out += ' ';
        out += static_cast<char>(std::toupper(c));
    }
    return out;
}

void SettingsMenu::Start() {
    settings_ = std::make_unique<GameSettings>(engine());
    auto* render = engine().System<RenderSystem>();
    // The starting state for the comparison in Update; without it a game already in fullscreen
    // would look like a fresh switch.
    lastFullscreen_ = render && render->fullscreen();
    if (keyTexts.size() != GameSettings::DrivingKeys().size())
        log().Warning("SettingsMenu: " + std::to_string(keyTexts.size()) + " key texts for " +
                      std::to_string(GameSettings::DrivingKeys().size()) + " driving keys");
    Refresh();
}

void SettingsMenu::Update() {
    // Stands before CatchKey, so a wait that ends in this Update gets its navigation back in the
    // next one, when the key press is no longer new.
    if (navigationBack_) {
        navigationBack_ = false;
        SetNavigation(true);
    }
    auto* render = engine().System<RenderSystem>();
    // Catches a switch that did not come from ToggleFullscreen. lastFullscreen_ is updated at
    // once, so each switch is noted a single time.
    if (render && !render->headless() && render->fullscreen() != lastFullscreen_) {
        lastFullscreen_ = render->fullscreen();
        settings_->NoteFullscreen(lastFullscreen_);
        Refresh();
    }
    // Without openedOver the panel stays until Close is called. Closing also ends a wait, so a key
    // pressed in this same frame is not bound by the check below.
    if (panel && panel->activeSelf() && openedOver && !openedOver->activeSelf()) Close();
    if (waiting_ >= 0) CatchKey();
}

void SettingsMenu::Refresh() {
    Say(musicText, Percent(settings_->musicVolume()));
    Say(effectsText, Percent(settings_->effectsVolume()));
    Say(muteText, OnOff(settings_->muted()));
    Say(fullscreenText, OnOff(settings_->fullscreen()));
    auto [w, h] = ShownWindowSize();
    Say(windowText, std::to_string(w) + " x " + std::to_string(h));
    Say(vsyncText, OnOff(settings_->vsync()));
    Say(renderScaleText, settings_->autoRenderScale() ? "AUTO" : "FULL");
    // Stops at the shorter of the two lists, so a count mismatch, which Start only warns about,
    // cannot index past either end.
    for (size_t i = 0; i < keyTexts.size() && i < GameSettings::DrivingKeys().size(); ++i)
        Say(keyTexts[i], static_cast<int>(i) == waiting_ ? "..." : KeyName(settings_->key(i)));
    if (waiting_ >= 0)
        Say(hintText, std::string("PRESS A KEY FOR ") +
                          GameSettings::DrivingKeys()[static_cast<size_t>(waiting_)].label +
                          " (ESC: KEEP)");
    else
        Say(hintText, "");
}

void SettingsMenu::Open() {
    if (panel) panel->SetActive(true);
    Refresh();
}

// The wait ends first; otherwise Update would go on catching keys for a panel that is no longer
// shown.
void SettingsMenu::Close() {
    StopWaiting();
    if (panel) panel->SetActive(false);
}

// The stepped value is passed on without a range check here, and the label shows what GameSettings
// returns afterwards.
void SettingsMenu::MusicDown() {
    settings_->SetMusicVolume(settings_->musicVolume() - GameSettings::kVolumeStep);
    Refresh();
}

void SettingsMenu::MusicUp() {
    settings_->SetMusicVolume(settings_->musicVolume() + GameSettings::kVolumeStep);
    Refresh();
}

void SettingsMenu::EffectsDown() {
    settings_->SetEffectsVolume(settings_->effectsVolume() - GameSettings::kVolumeStep);
    Refresh();
}

void SettingsMenu::EffectsUp() {
    settings_->SetEffectsVolume(settings_->effectsVolume() + GameSettings::kVolumeStep);
    Refresh();
}

void SettingsMenu::ToggleMute() {
    settings_->SetMuted(!settings_->muted());
    Refresh();
}

void SettingsMenu::ToggleFullscreen() {
    settings_->SetFullscreen(!settings_->fullscreen());
    auto* render = engine().System<RenderSystem>();
    // Read back after the switch, so Update does not take the player's own toggle for one made
    // elsewhere.
    lastFullscreen_ = render && render->fullscreen();
    Refresh();
}

// The window's own size (the player may have dragged it, or the command line chosen it);
// headless, the saved one.
std::pair<int, int> SettingsMenu::ShownWindowSize() const {
    auto* render = engine().System<RenderSystem>();
    if (render && !render->headless()) return render->windowSize();
    return settings_->windowSize();
}

// The next listed size after the window's own that fits the display; a size between two
// goes to the larger one.
void SettingsMenu::NextWindowSize() {
    const auto& sizes = GameSettings::WindowSizes();
    const auto now = ShownWindowSize();
    auto* render = engine().System<RenderSystem>();
    // With no renderer there is no display to measure, so any size counts as fitting.
    auto fits = [&](const std::pair<int, int>& size) {
        return !render || render->FitsDisplay(size.first, size.second);
    };
    // Sizes compare by width, then height. From 1400 x 800 in a list of 1280 x 720, 1600 x 900 and
    // 1920 x 1080, start becomes 1. If nothing is larger it stays at sizes.size(), which the
    // modulo below turns into index 0.
    size_t start = sizes.size();  // the first larger than now
    for (size_t i = 0; i < sizes.size() && start == sizes.size(); ++i)
        if (sizes[i].first > now.first ||
            (sizes[i].first == now.first && sizes[i].second > now.second))
            start = i;
    // Tries each size at most once, wrapping past the end. If none fits, or the list is empty, the
    // setting stays as it was.
    for (size_t step = 0; step < sizes.size(); ++step) {
        const auto& size = sizes[(start + step) % sizes.size()];
        if (!fits(size)) continue;
        settings_->SetWindowSize(size.first, size.second);
        break;
    }
    Refresh();
}

void SettingsMenu::ToggleVsync() {
    settings_->SetVsync(!settings_->vsync());
    Refresh();
}

void SettingsMenu::ToggleRenderScale() {
    settings_->SetAutoRenderScale(!settings_->autoRenderScale());
    Refresh();
}

void SettingsMenu::RebindKey(int index) {
    // waiting_ later indexes DrivingKeys() and goes to SetKey without another check, so a bad
    // index has to be stopped here.
    if (index < 0 || index >= static_cast<int>(GameSettings::DrivingKeys().size())) {
        log().Warning("SettingsMenu: no driving key " + std::to_string(index));
        return;
    }
    // A second call during a wait simply moves the wait to the new key.
    waiting_ = index;
    // The next key is the player's choice, not a move of the focus or a shortcut.
    SetNavigation(false);
    Refresh();
}

void SettingsMenu::ResetKeys() {
    // Ends the wait first, so the next key pressed is not bound over the restored ones.
    StopWaiting();
    settings_->ResetKeys();
    Refresh();
}

void SettingsMenu::CatchKey() {
    auto* input = engine().System<InputSystem>();
    if (!input) return;
    // Tested before the scan below, which could otherwise bind Escape as a driving key.
    if (input->WasControlPressedThisFrame("<Keyboard>/escape")) {
        StopWaiting();
        return;
    }
    for (const InputControl& c : InputLayout::Keyboard().controls()) {
        const std::string path = "<Keyboard>/" + c.name;
        // F11 stays the fullscreen key.
        if (c.shape != ControlShape::Button || c.name == "f11" ||
            !input->WasControlPressedThisFrame(path))
            continue;
        // Must come before StopWaiting, which sets waiting_ to -1 and refreshes the labels with
        // the new key. If two keys go down in one frame, the first in the layout's order wins.
        settings_->SetKey(static_cast<size_t>(waiting_), path);
        StopWaiting();
        return;
    }
}

void SettingsMenu::StopWaiting() {
    // Lets Close and ResetKeys call this at any time without scheduling a navigation change when
    // no wait was running.
    if (waiting_ < 0) return;
    waiting_ = -1;
    // Next frame: the key that ended the wait must not also move the focus or press Back.
    navigationBack_ = true;
    Refresh();
}

// Looks the object up on each call and does nothing in a scene that has no KeyNavigation.
void SettingsMenu::SetNavigation(bool on) {
    if (auto* nav = engine().FindObjectOfType<KeyNavigation>()) nav->SetEnabled(on);
}

}  // namespace rh
