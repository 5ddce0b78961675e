#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class GameSettings;
class GameObject;
class Text;

// The settings panel of the main menu and the pause panel: music and effects volume, mute,
// fullscreen, window size, vsync, the render scale (auto or full) and the driving keys. A key
// button waits for the next key pressed (Escape gives up). Its object stays active so a fullscreen
// switch by F11 or Alt+Enter is saved too.
class SettingsMenu : public Behaviour {
public:
    Ref<GameObject> panel;
    Ref<GameObject> openedOver;  // the pause panel: settings close with it (a pad continue)
    Ref<Text> musicText;
    Ref<Text> effectsText;
    Ref<Text> muteText;
    Ref<Text> fullscreenText;
    Ref<Text> windowText;
    Ref<Text> vsyncText;
    Ref<Text> renderScaleText;
    Ref<Text> hintText;
    std::vector<Ref<Text>> keyTexts;  // in GameSettings::DrivingKeys() order

    SettingsMenu();
    ~SettingsMenu() override;

    static void Fields(FieldBinder<SettingsMenu>& f);
    static void Methods(MethodBinder<SettingsMenu>& m);

    void Start() override;
    void Update() override;

    void Open();
    void Close();
    void MusicDown();
    void MusicUp();
    void EffectsDown();
    void EffectsUp();
    void ToggleMute();
    void ToggleFullscreen();
    void NextWindowSize();
    void ToggleVsync();
    void ToggleRenderScale();
    void RebindKey(int index);
    void ResetKeys();

    // "<Keyboard>/leftShift" as the panel shows it: "LEFT SHIFT".
    static std::string KeyName(const std::string& path);

private:
    void Refresh();
    void CatchKey();
    void StopWaiting();
    void SetNavigation(bool on);

    std::pair<int, int> ShownWindowSize() const;
    std::unique_ptr<GameSettings> settings_;
    int waiting_ = -1;
    bool navigationBack_ = false;
    bool lastFullscreen_ = false;
};

}  // namespace rh
