#pragma once
#include <array>
#include <string>
#include <utility>

namespace rh {

class Engine;
class PlayerPrefs;

// The player's settings, kept in the preferences store beside the progress, and their effect
// on the engine: the sound mix, the window and the keys of the driving actions. A saved value
// that makes no sense (out of range, or text where a number belongs) is logged once and put
// back to its default.
class GameSettings {
public:
    struct DrivingKey {
        const char* label;        // as the settings panel shows it
        const char* prefsKey;     // where the player's choice is kept
        const char* defaultPath;  // the key the input definition binds
    };
    static const std::array<DrivingKey, 7>& DrivingKeys();
    static const std::array<std::pair<int, int>, 6>& WindowSizes();
    static constexpr float kVolumeStep = 0.1f;

    explicit GameSettings(Engine& engine);

    float musicVolume() const;
    float effectsVolume() const;
    bool muted() const;
    bool fullscreen() const;
    std::pair<int, int> windowSize() const;
    bool vsync() const;
    // The 3D view may be drawn smaller while frames run late (auto), or always whole.
    bool autoRenderScale() const;
    // The key chosen for DrivingKeys()[index].
    std::string key(size_t index) const;

    void SetMusicVolume(float v);
    void SetEffectsVolume(float v);
    void SetMuted(bool on);
    void SetFullscreen(bool on);
    void SetWindowSize(int width, int height);
    void SetVsync(bool on);
    void SetAutoRenderScale(bool on);
    // A key another driving action has gets that action this one's old key. False (and
    // nothing changes) for a path that is not a key.
    bool SetKey(size_t index, const std::string& path);
    void ResetKeys();

    // Everything saved, on the engine; the window only where the command line left it alone.
    void ApplySaved();
    // The window's fullscreen state as the player left it (F11, Alt+Enter), saved.
    void NoteFullscreen(bool on);

private:
    PlayerPrefs& prefs() const;
    void Damaged(const std::string& key, const std::string& why) const;
    float Volume(const char* key) const;
    bool Flag(const char* key, bool fallback) const;
    void ApplyAudio() const;
    void ApplyKeys() const;

    Engine& engine_;
};

}  // namespace rh
