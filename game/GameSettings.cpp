/*
 * Keeps the player's settings in PlayerPrefs and carries them to the audio, input and render
 * systems. Getters check what they read: a missing key yields the default without a write, while a
 * damaged value is logged, replaced in the store and answered with the default. Setters save first
 * and then pass the change on to the system concerned, if there is one. ApplySaved pushes the
 * saved values in one go, except where the engine's own Settings name a value, which then wins
 * over the saved one.
 */
#include "game/GameSettings.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/input/InputLayout.h"
#include "platform/input/InputSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/WindowSizeRule.h"

namespace rh {

namespace {
constexpr const char* kMusic = "Settings Music Volume";
constexpr const char* kEffects = "Settings Effects Volume";
constexpr const char* kMute = "Settings Mute";
constexpr const char* kFullscreen = "Settings Fullscreen";
constexpr const char* kWidth = "Settings Window Width";
constexpr const char* kHeight = "Settings Window Height";
constexpr const char* kVsync = "Settings VSync";
constexpr const char* kRenderScale = "Settings Render Scale Auto";

// How a saved value reads when it was not saved as a number: text, or a float where a whole
// number belongs, shown as it is for the log.
std::string Shown(const PlayerPrefs& prefs, const std::string& key) {
    // The kinds are tried from text to float to whole number, since the wrong kinds read as empty
    // or 0: a saved 0.5 shows as 0.500000.
    if (!prefs.GetString(key).empty()) return "\"" + prefs.GetString(key) + "\"";
    if (prefs.GetFloat(key) != 0.0f) return std::to_string(prefs.GetFloat(key));
    return std::to_string(prefs.GetInt(key));
}

// A value of another kind than the setting's (text, or a float where a whole number
// belongs) reads as 0 from the store; it is not a 0 the player chose.
bool IsWholeNumber(const PlayerPrefs& prefs, const std::string& key) {
    // 1.5 saved under the mute key reads as the whole number 0, a valid "off"; the float test
    // exposes it.
    return prefs.GetString(key).empty() && prefs.GetFloat(key) == 0.0f;
}
bool IsFloat(const PlayerPrefs& prefs, const std::string& key) {
    // Likewise a whole 1 saved as a volume reads as 0.0 and would pass for silence.
    return prefs.GetString(key).empty() && prefs.GetInt(key) == 0;
}

bool IsKey(const std::string& path) {
    InputLayout::Resolved r = InputLayout::Resolve(path);
    // Order matters: layout and control are read only from a path that resolved.
    return r && r.layout == &InputLayout::Keyboard() && r.control->shape == ControlShape::Button;
}
}  // namespace

const std::array<GameSettings::DrivingKey, 7>& GameSettings::DrivingKeys() {
    // An entry's position is the index that key and SetKey take. defaultPath is both the fallback
    // and the key ApplyKeys remaps from, so it has to match the path the controls are bound to.
    static const std::array<DrivingKey, 7> keys{{
        {"THROTTLE", "Settings Key Throttle", "<Keyboard>/w"},
        {"BRAKE", "Settings Key Brake", "<Keyboard>/s"},
        {"LEFT", "Settings Key Left", "<Keyboard>/a"},
        {"RIGHT", "Settings Key Right", "<Keyboard>/d"},
        {"DRIFT", "Settings Key Drift", "<Keyboard>/leftShift"},
        {"JUMP", "Settings Key Jump", "<Keyboard>/space"},
        {"FLIP", "Settings Key Flip", "<Keyboard>/q"},
    }};
    return keys;
}

const std::array<std::pair<int, int>, 6>& GameSettings::WindowSizes() {
    // Not the full set of valid sizes: windowSize accepts whatever WindowSizeRule allows.
    static const std::array<std::pair<int, int>, 6> sizes{
        {{800, 600}, {1024, 768}, {1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}}};
    return sizes;
}

GameSettings::GameSettings(Engine& engine) : engine_(engine) {}

PlayerPrefs& GameSettings::prefs() const {
    return *engine_.System<PlayerPrefs>();
}

// A damaged setting is logged once: it is put back to its default in the store, so the next
// read (the settings panel, the next run) finds a sound value and says nothing.
void GameSettings::Damaged(const std::string& key, const std::string& why) const {
    // Shown reads the store, so callers report the damage before they overwrite the value.
    engine_.log().Warning("Settings: saved \"" + key + "\" " + Shown(prefs(), key) + " " + why);
}

float GameSettings::Volume(const char* key) const {
    if (!prefs().HasKey(key)) return 1.0f;
    float v = prefs().GetFloat(key);
    if (IsFloat(prefs(), key) && std::isfinite(v) && v >= 0.0f && v <= 1.0f) return v;
    Damaged(key, "is not a volume from 0 to 1; using 1");
    prefs().SetFloat(key, 1.0f);
    return 1.0f;
}

bool GameSettings::Flag(const char* key, bool fallback) const {
    if (!prefs().HasKey(key)) return fallback;
    int v = prefs().GetInt(key);
    // With vsync saved as 2 and a fallback of true, the 2 is logged, 1 is stored and true comes
    // back.
    if (IsWholeNumber(prefs(), key) && (v == 0 || v == 1)) return v == 1;
    Damaged(key, std::string("is neither 0 nor 1; using ") + (fallback ? "1" : "0"));
    prefs().SetInt(key, fallback ? 1 : 0);
    return fallback;
}

float GameSettings::musicVolume() const {
    return Volume(kMusic);
}
float GameSettings::effectsVolume() const {
    return Volume(kEffects);
}
bool GameSettings::muted() const {
    return Flag(kMute, false);
}
bool GameSettings::fullscreen() const {
    return Flag(kFullscreen, false);
}
bool GameSettings::vsync() const {
    return Flag(kVsync, true);
}
bool GameSettings::autoRenderScale() const {
    return Flag(kRenderScale, true);
}

std::pair<int, int> GameSettings::windowSize() const {
    const std::pair<int, int> fallback{1280, 720};
    if (!prefs().HasKey(kWidth) && !prefs().HasKey(kHeight)) return fallback;
    int w = prefs().GetInt(kWidth), h = prefs().GetInt(kHeight);
    // Width and height stand or fall together: a valid 1920 beside a damaged height gives 1280 x
    // 720, not a mix.
    if (IsWholeNumber(prefs(), kWidth) && IsWholeNumber(prefs(), kHeight) &&
        WindowSizeRule::Allows(w, h))
        return {w, h};
    engine_.log().Warning("Settings: saved window size " + Shown(prefs(), kWidth) + " x " +
                          Shown(prefs(), kHeight) + " is outside " + WindowSizeRule::Text() +
                          "; using 1280 x 720");
    prefs().SetInt(kWidth, fallback.first);
    prefs().SetInt(kHeight, fallback.second);
    return fallback;
}

std::string GameSettings::key(size_t index) const {
    const DrivingKey& k = DrivingKeys().at(index);
    if (!prefs().HasKey(k.prefsKey)) return k.defaultPath;
    std::string path = prefs().GetString(k.prefsKey);
    // SetKey uses the control this result resolves to without a check, so an unusable saved path
    // must not get through.
    if (IsKey(path)) return path;
    Damaged(k.prefsKey, std::string("is not a key; using ") + k.defaultPath);
    prefs().SetString(k.prefsKey, k.defaultPath);
    return k.defaultPath;
}

void GameSettings::SetMusicVolume(float v) {
    // Steps of a tenth, rounded before the clamp: 0.26 is saved as 0.3 and 1.3 as 1.
    prefs().SetFloat(kMusic, std::clamp(std::round(v * 10.0f) / 10.0f, 0.0f, 1.0f));
    ApplyAudio();
}

void GameSettings::SetEffectsVolume(float v) {
    prefs().SetFloat(kEffects, std::clamp(std::round(v * 10.0f) / 10.0f, 0.0f, 1.0f));
    ApplyAudio();
}

void GameSettings::SetMuted(bool on) {
    prefs().SetInt(kMute, on ? 1 : 0);
    ApplyAudio();
}

void GameSettings::SetFullscreen(bool on) {
    prefs().SetInt(kFullscreen, on ? 1 : 0);
    if (auto* render = engine_.System<RenderSystem>()) render->SetFullscreen(on);
}

void GameSettings::NoteFullscreen(bool on) {
    // Only records the mode, with no call to the renderer; an unchanged value, or a missing key
    // with fullscreen off, costs no write.
    if (fullscreen() != on) prefs().SetInt(kFullscreen, on ? 1 : 0);
}

void GameSettings::SetWindowSize(int width, int height) {
    prefs().SetInt(kWidth, width);
    prefs().SetInt(kHeight, height);
    if (auto* render = engine_.System<RenderSystem>()) render->SetWindowSize(width, height);
}

void GameSettings::SetVsync(bool on) {
    prefs().SetInt(kVsync, on ? 1 : 0);
    if (auto* render = engine_.System<RenderSystem>()) render->SetVsync(on);
}

void GameSettings::SetAutoRenderScale(bool on) {
    prefs().SetInt(kRenderScale, on ? 1 : 0);
    if (auto* render = engine_.System<RenderSystem>())
        render->SetRenderScaleMode(on ? RenderScale::Mode::Auto : RenderScale::Mode::Full);
}

bool GameSettings::SetKey(size_t index, const std::string& path) {
    if (!IsKey(path)) return false;
    const std::string old = key(index);
    const InputControl* wanted = InputLayout::Resolve(path).control;
    // Swaps rather than duplicates: with throttle on w and brake on s, giving throttle s moves
    // brake to w, the key read into old before any write. Controls are compared, not text, so two
    // spellings of one control would still match.
    for (size_t i = 0; i < DrivingKeys().size(); ++i)
        if (i != index && InputLayout::Resolve(key(i)).control == wanted)
            prefs().SetString(DrivingKeys()[i].prefsKey, old);
    prefs().SetString(DrivingKeys().at(index).prefsKey, path);
    ApplyKeys();
    return true;
}

void GameSettings::ResetKeys() {
    for (const DrivingKey& k : DrivingKeys()) prefs().SetString(k.prefsKey, k.defaultPath);
    ApplyKeys();
}

void GameSettings::ApplyAudio() const {
    auto* audio = engine_.System<AudioSystem>();
    if (!audio) return;
    // Goes through the checking getters, so applying can also repair the store, even though the
    // method is const.
    audio->musicVolume = musicVolume();
    audio->effectsVolume = effectsVolume();
    audio->muted = muted();
}

void GameSettings::ApplyKeys() const {
    auto* input = engine_.System<InputSystem>();
    if (!input) return;
    // Cleared first so that no remap from an earlier choice survives; each is then made from the
    // default path, not from the last chosen key, which keeps a swap such as w and s intact.
    input->ClearKeyRemaps();
    std::string error;
    for (size_t i = 0; i < DrivingKeys().size(); ++i)
        if (!input->RemapKey(DrivingKeys()[i].defaultPath, key(i), error))
            engine_.log().Warning("Settings: " + error);
}

void GameSettings::ApplySaved() {
    // Audio and keys come first because they apply without a renderer too.
    ApplyAudio();
    ApplyKeys();
    auto* render = engine_.System<RenderSystem>();
    if (!render) return;
    const Settings& s = engine_.settings();
    if (!s.Has("render-scale"))
        render->SetRenderScaleMode(autoRenderScale() ? RenderScale::Mode::Auto
                                                     : RenderScale::Mode::Full);
    if (render->headless()) return;
    // Either dimension given in Settings keeps the saved pair out, so the two sources are never
    // mixed.
    if (!s.Has("width") && !s.Has("height")) {
        auto [w, h] = windowSize();
        render->SetWindowSize(w, h);
    }
    if (!s.Has("vsync")) render->SetVsync(vsync());
    if (!s.Has("fullscreen")) render->SetFullscreen(fullscreen());
}

}  // namespace rh
