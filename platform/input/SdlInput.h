#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/Keyboard.h"

union SDL_Event;
struct _SDL_GameController;

namespace rh {

// The keyboard and the game controllers as SDL reports them. The window owner pumps SDL and
// hands every event here; controllers are opened when SDL announces them (at start and when
// plugged in later) and dropped when unplugged.
class SdlInput {
public:
    SdlInput();
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    void HandleEvent(const SDL_Event& event);
    // Opens the controllers already connected; does nothing while SDL's game controller
    // subsystem is not initialised (headless runs).
    void OpenConnectedGamepads();

    Keyboard& keyboard() { return keyboard_; }
    // Whether the last press of this keyboard channel came with Alt held, as SDL reported it
    // with the key: Alt let go within the same frame still counts.
    bool PressedWithAlt(int channel) const;
    size_t gamepadCount() const { return pads_.size(); }
    std::vector<InputDevice*> devices();
    std::vector<const InputDevice*> devices() const;

private:
    struct Pad {
        _SDL_GameController* controller = nullptr;
        int32_t instanceId = -1;
        std::unique_ptr<Gamepad> device;
        float raw[6] = {};  // SDL axis values scaled to -1..1 (sticks) and 0..1 (triggers)
    };

    void OnKey(int scancode, bool down, bool alt);
    void AddGamepad(int deviceIndex);
    void RemoveGamepad(int32_t instanceId);
    Pad* FindPad(int32_t instanceId);
    void OnButton(Pad& pad, int button, bool down);
    void OnAxis(Pad& pad, int axis, int16_t value);
    void WriteSticks(Pad& pad);

    Keyboard keyboard_;
    std::vector<int> scancodeChannel_;  // SDL scancode -> keyboard channel, -1 for none
    std::vector<bool> pressedWithAlt_;  // per keyboard channel
    std::vector<Pad> pads_;
};

}  // namespace rh
