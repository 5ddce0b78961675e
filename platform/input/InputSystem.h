#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/EngineSystem.h"
#include "platform/input/InputDefinition.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/VirtualInput.h"

union SDL_Event;

namespace rh {

class InputActionAsset;
struct InputControl;
class InputDevice;
class SdlInput;

// The engine's input: the devices (SDL keyboard and controllers, on-screen controls, scripted
// input) and every action set built on them. Once per frame, before anything reads input, it
// fixes the devices' values for the frame and advances every enabled action, so pressed and
// released this frame hold for exactly one engine frame and every action set sees the same
// presses. Game code reaches it as `engine.System<InputSystem>()`.
class InputSystem : public EngineSystem {
public:
    InputSystem();
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Gives the engine's assets the loader of stored input definitions.
    void Attach(Engine& engine) override;
    void BeginFrame() override;

    // The actions a set's map must have, named by the code that reads them: a stored
    // definition of that set is checked against them when it is loaded. One entry per set and
    // map; a second call replaces the first.
    void ExpectActions(InputDefinition::Expected expected);
    const std::vector<InputDefinition::Expected>& expectedActions() const { return expected_; }

    // The window owner pumps SDL and passes every event here.
    void HandleSdlEvent(const SDL_Event& event);
    // To be called once SDL's game controller subsystem is up; later plug-ins arrive as events.
    void OpenSdlGamepads();

    SdlInput& sdl() { return *sdl_; }
    VirtualInput& onScreen() { return onScreen_; }
    ScriptedInput& scripted() { return scripted_; }
    const SdlInput& sdl() const { return *sdl_; }
    // Every device, in a fixed order: SDL's, the on-screen controls', the scripted ones.
    std::vector<const InputDevice*> devices() const;

    // The number of frames begun so far.
    uint64_t frame() const { return frame_; }

    // A direct test of one control on any device ("<Keyboard>/o"), outside any action set.
    // Unknown paths read as not pressed.
    // The UI's own keys pass `throughHold`: an advert's close button takes keys too.
    bool IsControlPressed(std::string_view path, bool throughHold = false) const;
    bool WasControlPressedThisFrame(std::string_view path, bool throughHold = false) const;
    // A key whose last press came with Alt held (Alt+Enter), even if Alt was let go before
    // the frame sampled it.
    bool PressedWithAlt(std::string_view path) const;

    // While held (an advert on screen), no game input reaches any action set or direct test;
    // a control still held when the last hold ends counts once it has been let go.
    void HoldGameInput() { ++holds_; }
    void ReleaseGameInput() {
        if (holds_ > 0) --holds_;
    }
    bool gameInputHeld() const { return holds_ > 0; }

    // The player's own keys: an action bound to key `from` reads key `to` instead, on the
    // keyboards a player types on (SDL's and the scripted one); on-screen controls still hold
    // the key they name. Both must be "<Keyboard>/..." buttons; false with `error` otherwise.
    bool RemapKey(std::string_view from, std::string_view to, std::string& error);
    void ClearKeyRemaps() { keyRemaps_.clear(); }
    // The control an action reads on `device` for the control it is bound to.
    const InputControl& ControlFor(const InputDevice& device, const InputControl& bound) const;

    void Register(InputActionAsset* asset);
    void Unregister(InputActionAsset* asset);

private:
    std::unique_ptr<SdlInput> sdl_;
    VirtualInput onScreen_;
    ScriptedInput scripted_;
    std::vector<InputActionAsset*> assets_;
    bool updating_ = false;
    uint64_t frame_ = 0;
    int holds_ = 0;
    std::unordered_map<const InputControl*, const InputControl*> keyRemaps_;
    std::vector<InputDefinition::Expected> expected_;
};

}  // namespace rh
