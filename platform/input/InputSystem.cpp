/*
 * Fixes the device values at the start of each frame, advances the registered action sets and
 * answers direct questions about single controls. BeginFrame samples the devices of all three
 * sources first, so later queries compare this frame's sample with the one before. Action sets are
 * held as raw pointers that they add and remove through Register and Unregister. Key remaps apply
 * through ControlFor; the direct queries read the control they are given as it is.
 */
#include "platform/input/InputSystem.h"

#include <algorithm>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/input/InputAction.h"
#include "platform/input/InputActionAsset.h"
#include "platform/input/InputLayout.h"
#include "platform/input/SdlInput.h"

namespace rh {

InputSystem::InputSystem() : sdl_(std::make_unique<SdlInput>()) {}

void InputSystem::Attach(Engine& engine) {
    EngineSystem::Attach(engine);
    // The loader keeps a reference to this system, which must therefore outlive any load made
    // through it.
    InputDefinition::RegisterLoader(engine.assets(), *this);
}

// Counts for definitions loaded afterwards, since the list is read at load time.
void InputSystem::ExpectActions(InputDefinition::Expected expected) {
    auto same = [&expected](const InputDefinition::Expected& e) {
        return e.set == expected.set && e.map == expected.map;
    };
    // The erase must come before the move below, because `same` still reads the strings of
    // `expected`.
    expected_.erase(std::remove_if(expected_.begin(), expected_.end(), same), expected_.end());
    expected_.push_back(std::move(expected));
}

InputSystem::~InputSystem() {
    // The sets are not owned and may outlive the system, so each one still registered is told that
    // it is going away.
    for (InputActionAsset* asset : assets_)
        if (asset) asset->DetachSystem();
}

void InputSystem::HandleSdlEvent(const SDL_Event& event) {
    sdl_->HandleEvent(event);
}

void InputSystem::OpenSdlGamepads() {
    sdl_->OpenConnectedGamepads();
}

std::vector<const InputDevice*> InputSystem::devices() const {
    // A unique_ptr does not pass its constness on, so as_const picks the overload that returns
    // const pointers; a vector of non-const ones would not convert.
    std::vector<const InputDevice*> all = std::as_const(*sdl_).devices();
    for (const InputDevice* d : onScreen_.devices()) all.push_back(d);
    for (const InputDevice* d : scripted_.devices()) all.push_back(d);
    return all;
}

void InputSystem::BeginFrame() {
    ++frame_;
    // All devices are sampled before the first set is updated, so no set sees a mix of old and new
    // values.
    for (InputDevice* device : sdl_->devices()) device->Sample();
    for (InputDevice* device : onScreen_.devices()) device->Sample();
    for (InputDevice* device : scripted_.devices()) device->Sample();
    // Listeners may create or destroy action sets while we go: new ones start next frame,
    // destroyed ones leave a hole that is swept afterwards.
    updating_ = true;
    size_t count = assets_.size();
    // Walks by index because a registration may reallocate the vector. With {A, B, C}, if B's
    // listener destroys A and creates D, the list becomes {null, B, C, D}; the loop stops after C
    // and the sweep leaves {B, C, D}.
    for (size_t i = 0; i < count; ++i)
        if (assets_[i]) assets_[i]->Update(frame_);
    updating_ = false;
    assets_.erase(std::remove(assets_.begin(), assets_.end(), nullptr), assets_.end());
}

bool InputSystem::RemapKey(std::string_view from, std::string_view to, std::string& error) {
    InputLayout::Resolved a = InputLayout::Resolve(from), b = InputLayout::Resolve(to);
    // Both paths are checked before the table is touched, so a refused remap leaves the earlier
    // ones as they were.
    for (auto [path, r] : {std::pair{from, a}, std::pair{to, b}}) {
        if (!r || r.layout != &InputLayout::Keyboard() ||
            r.control->shape != ControlShape::Button) {
            error = "\"" + std::string(path) + "\" is not a key";
            return false;
        }
    }
    // Mapping a key to itself removes its entry.
    if (a.control == b.control)
        keyRemaps_.erase(a.control);
    else
        keyRemaps_[a.control] = b.control;
    return true;
}

const InputControl& InputSystem::ControlFor(const InputDevice& device,
                                            const InputControl& bound) const {
    if (keyRemaps_.empty()) return bound;
    // Looked up by address, so `bound` must be the layout's own control and not a copy. There is
    // one lookup and no chain: with a to b and b to a, the two keys simply swap.
    auto it = keyRemaps_.find(&bound);
    if (it == keyRemaps_.end()) return bound;
    for (const InputDevice* d : onScreen_.devices())
        if (d == &device) return bound;
    return *it->second;
}

void InputSystem::Register(InputActionAsset* asset) {
    assets_.push_back(asset);
}

void InputSystem::Unregister(InputActionAsset* asset) {
    auto it = std::find(assets_.begin(), assets_.end(), asset);
    if (it == assets_.end()) return;
    // Erasing during the walk in BeginFrame would shift the later sets down and make it skip one.
    if (updating_)
        *it = nullptr;
    else
        assets_.erase(it);
}

bool InputSystem::IsControlPressed(std::string_view path, bool throughHold) const {
    if (gameInputHeld() && !throughHold) return false;
    InputLayout::Resolved r = InputLayout::Resolve(path);
    if (!r) return false;
    for (const InputDevice* device : devices())
        if (&device->layout() == r.layout &&
            device->ReadMagnitude(*r.control) >= InputAction::kPressPoint)
            return true;
    return false;
}

bool InputSystem::WasControlPressedThisFrame(std::string_view path, bool throughHold) const {
    if (gameInputHeld() && !throughHold) return false;
    InputLayout::Resolved r = InputLayout::Resolve(path);
    if (!r) return false;
    bool now = false;
    bool before = false;
    for (const InputDevice* device : devices()) {
        if (&device->layout() != r.layout) continue;
        now = now || device->ReadMagnitude(*r.control) >= InputAction::kPressPoint;
        before = before || device->ReadPreviousMagnitude(*r.control) >= InputAction::kPressPoint;
    }
    // The devices are judged together: if one keyboard already held the key last frame, pressing
    // it on another gives now and before both true, so it is no new press.
    return now && !before;
}

bool InputSystem::PressedWithAlt(std::string_view path) const {
    // Passes throughHold, so Alt is seen even while game input is held.
    if (IsControlPressed("<Keyboard>/leftAlt", true) ||
        IsControlPressed("<Keyboard>/rightAlt", true))
        return true;
    InputLayout::Resolved r = InputLayout::Resolve(path);
    // Covers an Alt already let go, which only the SDL side remembers. A key is a button with a
    // single channel, hence channels[0].
    return r && r.layout == &InputLayout::Keyboard() &&
           sdl_->PressedWithAlt(r.control->channels[0]);
}

}  // namespace rh
