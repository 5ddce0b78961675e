#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/input/InputAction.h"
#include "platform/input/InputActionAsset.h"

namespace rh {

// Used only by reference here, so declarations are enough and the engine headers stay out of the
// includes.
class Engine;
class InputSystem;

// The game's keyboard and gamepad actions: one action set, "PlayerControls", with the single
// map "Player". Every component that reads input owns an instance, built in Awake with
// `PlayerControls(engine())`: the instance needs the engine's InputSystem, which advances its
// actions once per frame, so it is handed the engine rather than reaching for a global.
class PlayerControls {
public:
    using CallbackContext = InputAction::CallbackContext;

    // Receiver of the action notifications. The methods share one signature, which is what lets
    // `ActionEntry` hold a pointer to whichever of them belongs to an action.
    class IPlayerActions {
    public:
        virtual ~IPlayerActions() = default;
        // Started, performed and canceled all arrive at the same method, so an implementation has
        // to read the phase from `context` before acting; otherwise one press could be handled
        // more than once.
        virtual void OnTurnRightandLeft(const CallbackContext& context) = 0;
        virtual void OnSpeed(const CallbackContext& context) = 0;
        virtual void OnStop(const CallbackContext& context) = 0;
        virtual void OnDrift(const CallbackContext& context) = 0;
        virtual void OnJump(const CallbackContext& context) = 0;
        virtual void OnFlip(const CallbackContext& context) = 0;
        virtual void OnChooseCarLeft(const CallbackContext& context) = 0;
        virtual void OnChoostCarRight(const CallbackContext& context) = 0;
        virtual void OnStart(const CallbackContext& context) = 0;
        virtual void OnBuy(const CallbackContext& context) = 0;
        virtual void OnAds(const CallbackContext& context) = 0;
        virtual void OnPause(const CallbackContext& context) = 0;
        virtual void OnPauseContinue(const CallbackContext& context) = 0;
        virtual void OnPauseQuit(const CallbackContext& context) = 0;
        virtual void OnNextLevel(const CallbackContext& context) = 0;
        virtual void OnFinalQuit(const CallbackContext& context) = 0;
        virtual void OnFinalAds(const CallbackContext& context) = 0;
        virtual void OnReplay(const CallbackContext& context) = 0;
        virtual void OnChangeMaterial(const CallbackContext& context) = 0;
    };

    // A light view of the map "Player" of one instance.
    struct PlayerActions {
        explicit PlayerActions(PlayerControls& wrapper) : m_Wrapper(&wrapper) {}

        // Not owned. The view must not outlive the PlayerControls it came from.
        PlayerControls* m_Wrapper;

        // The accessors return the stored pointer without the check in `Asset()`, so they do not
        // throw after Dispose. A caller that keeps the result must drop it before the action set
        // is destroyed.
        InputAction* TurnRightandLeft() const { return m_Wrapper->m_Player_TurnRightandLeft; }
        InputAction* Speed() const { return m_Wrapper->m_Player_Speed; }
        InputAction* Stop() const { return m_Wrapper->m_Player_Stop; }
        InputAction* Drift() const { return m_Wrapper->m_Player_Drift; }
        InputAction* Jump() const { return m_Wrapper->m_Player_Jump; }
        InputAction* Flip() const { return m_Wrapper->m_Player_Flip; }
        InputAction* ChooseCarLeft() const { return m_Wrapper->m_Player_ChooseCarLeft; }
        InputAction* ChoostCarRight() const { return m_Wrapper->m_Player_ChoostCarRight; }
        InputAction* Start() const { return m_Wrapper->m_Player_Start; }
        InputAction* Buy() const { return m_Wrapper->m_Player_Buy; }
        InputAction* Ads() const { return m_Wrapper->m_Player_Ads; }
        InputAction* Pause() const { return m_Wrapper->m_Player_Pause; }
        InputAction* PauseContinue() const { return m_Wrapper->m_Player_PauseContinue; }
        InputAction* PauseQuit() const { return m_Wrapper->m_Player_PauseQuit; }
        InputAction* NextLevel() const { return m_Wrapper->m_Player_NextLevel; }
        InputAction* FinalQuit() const { return m_Wrapper->m_Player_FinalQuit; }
        InputAction* FinalAds() const { return m_Wrapper->m_Player_FinalAds; }
        InputAction* Replay() const { return m_Wrapper->m_Player_Replay; }
        InputAction* ChangeMaterial() const { return m_Wrapper->m_Player_ChangeMaterial; }

        InputActionMap* Get() const { return m_Wrapper->m_Player; }
        // Lets the view be passed wherever an InputActionMap* is expected.
        operator InputActionMap*() const { return Get(); }
        // Switches the map alone and dereferences it unchecked, whereas `PlayerControls::Enable`
        // goes to the whole set and reports a disposed instance by throwing.
        void Enable() const { Get()->Enable(); }
        void Disable() const { Get()->Disable(); }
        bool enabled() const { return Get()->enabled(); }
        // Moves the started, performed and canceled notifications of all 19 actions from the
        // current receiver to `instance` (none when null).
        void SetCallbacks(IPlayerActions* instance) const;
    };

    // Built from the stored definition "Input/PlayerControls". Throws std::logic_error when
    // the engine has no InputSystem, InputDefinitionError (naming the file and the field) when
    // the definition cannot be used.
    explicit PlayerControls(Engine& engine);
    ~PlayerControls();
    PlayerControls(const PlayerControls&) = delete;
    PlayerControls& operator=(const PlayerControls&) = delete;

    // Destroys the action set; the instance reads nothing afterwards.
    void Dispose();

    // Forwarded to the action set (std::logic_error after Dispose).
    const std::optional<InputBinding>& bindingMask() const { return Asset().bindingMask(); }
    void SetBindingMask(std::optional<InputBinding> mask) { Asset().SetBindingMask(mask); }
    const std::optional<std::vector<const InputDevice*>>& devices() const {
        return Asset().devices();
    }
    // Taken by value and moved on, so a temporary list is not copied again. The device pointers in
    // it carry no ownership.
    void SetDevices(std::optional<std::vector<const InputDevice*>> devices) {
        Asset().SetDevices(std::move(devices));
    }
    const std::vector<InputControlScheme>& controlSchemes() const {
        return Asset().controlSchemes();
    }
    const std::vector<InputBinding>& bindings() const { return Asset().bindings(); }
    bool Contains(const InputAction* action) const { return Asset().Contains(action); }
    // With `end`, allows a range-based for over the instance; the iterators belong to the set and
    // end with it.
    InputActionAsset::Iterator begin() const { return Asset().begin(); }
    InputActionAsset::Iterator end() const { return Asset().end(); }
    void Enable() { Asset().Enable(); }
    void Disable() { Asset().Disable(); }
    InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const {
        return Asset().FindAction(nameOrId, throwIfNotFound);
    }
    // Gives two results: the returned int and `action`, which is passed by reference for the set
    // to fill in.
    int FindBinding(const InputBinding& mask, InputAction*& action) const {
        return Asset().FindBinding(mask, action);
    }

    // Builds a new view on each call, which costs one pointer. State such as the current receiver
    // lives in the instance, so separate views of it agree.
    PlayerActions Player() { return PlayerActions(*this); }

    // Tells the input system which actions a stored definition of this set must have: the
    // ones this class reads, no more and no fewer.
    static void ExpectActions(InputSystem& input);

    // Sole owner of the action set; empty after Dispose.
    std::unique_ptr<InputActionAsset> asset;

private:
    struct ActionEntry {
        InputAction* PlayerControls::*field;
        const char* name;
        void (IPlayerActions::*callback)(const CallbackContext&);
    };
    // Every action the game reads, once: its name in the definition, where it is kept, and
    // the receiver's callback.
    static const std::array<ActionEntry, 19>& Actions();
    PlayerControls(Engine& engine, InputSystem& input);
    InputActionAsset& Asset() const;

    InputActionMap* m_Player = nullptr;
    // The receiver now subscribed, kept so that SetCallbacks can detach it before attaching
    // another; not owned.
    IPlayerActions* m_PlayerActionsCallbackInterface = nullptr;
    InputAction* m_Player_TurnRightandLeft = nullptr;
    InputAction* m_Player_Speed = nullptr;
    InputAction* m_Player_Stop = nullptr;
    InputAction* m_Player_Drift = nullptr;
    InputAction* m_Player_Jump = nullptr;
    InputAction* m_Player_Flip = nullptr;
    InputAction* m_Player_ChooseCarLeft = nullptr;
    InputAction* m_Player_ChoostCarRight = nullptr;
    InputAction* m_Player_Start = nullptr;
    InputAction* m_Player_Buy = nullptr;
    InputAction* m_Player_Ads = nullptr;
    InputAction* m_Player_Pause = nullptr;
    InputAction* m_Player_PauseContinue = nullptr;
    InputAction* m_Player_PauseQuit = nullptr;
    InputAction* m_Player_NextLevel = nullptr;
    InputAction* m_Player_FinalQuit = nullptr;
    InputAction* m_Player_FinalAds = nullptr;
    InputAction* m_Player_Replay = nullptr;
    InputAction* m_Player_ChangeMaterial = nullptr;
};

}  // namespace rh
