/*
 * Turns the stored input definition into a live action set and routes its notifications to one
 * receiver. One static table ties each action's name to the member that holds it and the callback
 * it triggers; the expectation check, the lookup at construction, the callback wiring and the
 * clearing on Dispose all walk that table. Construction registers the expected names, loads the
 * definition, builds the asset and then resolves the actions, throwing at the first step that
 * fails.
 */
#include "game/PlayerControls.h"

#include <stdexcept>

#include "platform/assets/AssetDatabase.h"
#include "platform/core/Engine.h"
#include "platform/input/InputDefinition.h"
#include "platform/input/InputSystem.h"

namespace rh {

namespace {

constexpr const char* kDefinitionPath = "Input/PlayerControls";
constexpr const char* kSetName = "PlayerControls";
constexpr const char* kMapName = "Player";

InputSystem& RequireInput(Engine& engine) {
    InputSystem* input = engine.System<InputSystem>();
    if (!input) throw std::logic_error("PlayerControls: the engine has no InputSystem");
    return *input;
}

// The stored definition, checked against the actions below; a bad file stops here with its
// name and field.
const InputDefinition& LoadDefinition(Engine& engine, InputSystem& input) {
    // Registered before the load, so that the expected names are in place when the definition is
    // read.
    PlayerControls::ExpectActions(input);
    std::string error;
    const InputDefinition* definition =
        engine.assets().Load<InputDefinition>(kDefinitionPath, &error);
    if (!definition) throw InputDefinitionError("PlayerControls: " + error);
    return *definition;
}

}  // namespace

// Built on the first call and shared by all instances, since its rows hold pointers to members
// rather than to objects. The names are lookup keys and must match the definition exactly,
// "ChoostCar Right" included. The array size is fixed: a row too few would still compile and leave
// a zeroed entry with null pointers.
const std::array<PlayerControls::ActionEntry, 19>& PlayerControls::Actions() {
    static const std::array<ActionEntry, 19> entries{{
        {&PlayerControls::m_Player_TurnRightandLeft, "Turn Right and Left",
         &IPlayerActions::OnTurnRightandLeft},
        {&PlayerControls::m_Player_Speed, "Speed", &IPlayerActions::OnSpeed},
        {&PlayerControls::m_Player_Stop, "Stop", &IPlayerActions::OnStop},
        {&PlayerControls::m_Player_Drift, "Drift", &IPlayerActions::OnDrift},
        {&PlayerControls::m_Player_Jump, "Jump", &IPlayerActions::OnJump},
        {&PlayerControls::m_Player_Flip, "Flip", &IPlayerActions::OnFlip},
        {&PlayerControls::m_Player_ChooseCarLeft, "ChooseCar Left",
         &IPlayerActions::OnChooseCarLeft},
        {&PlayerControls::m_Player_ChoostCarRight, "ChoostCar Right",
         &IPlayerActions::OnChoostCarRight},
        {&PlayerControls::m_Player_Start, "Start", &IPlayerActions::OnStart},
        {&PlayerControls::m_Player_Buy, "Buy", &IPlayerActions::OnBuy},
        {&PlayerControls::m_Player_Ads, "Ads", &IPlayerActions::OnAds},
        {&PlayerControls::m_Player_Pause, "Pause", &IPlayerActions::OnPause},
        {&PlayerControls::m_Player_PauseContinue, "Pause Continue",
         &IPlayerActions::OnPauseContinue},
        {&PlayerControls::m_Player_PauseQuit, "Pause Quit", &IPlayerActions::OnPauseQuit},
        {&PlayerControls::m_Player_NextLevel, "Next Level", &IPlayerActions::OnNextLevel},
        {&PlayerControls::m_Player_FinalQuit, "Final Quit", &IPlayerActions::OnFinalQuit},
        {&PlayerControls::m_Player_FinalAds, "Final Ads", &IPlayerActions::OnFinalAds},
        {&PlayerControls::m_Player_Replay, "Replay", &IPlayerActions::OnReplay},
        {&PlayerControls::m_Player_ChangeMaterial, "ChangeMaterial",
         &IPlayerActions::OnChangeMaterial},
    }};
    return entries;
}

// Delegates so that a missing InputSystem throws before anything is loaded.
PlayerControls::PlayerControls(Engine& engine) : PlayerControls(engine, RequireInput(engine)) {}

PlayerControls::PlayerControls(Engine& engine, InputSystem& input) {
    const InputDefinition& definition = LoadDefinition(engine, input);
    asset = InputActionAsset::FromJson(definition.text(), input, definition.file());
    m_Player = asset->FindActionMap(kMapName, true);
    for (const ActionEntry& entry : Actions())
        this->*entry.field = m_Player->FindAction(entry.name, true);
}

void PlayerControls::ExpectActions(InputSystem& input) {
    InputDefinition::Expected expected{kSetName, kMapName, {}};
    for (const ActionEntry& entry : Actions()) expected.actions.push_back(entry.name);
    input.ExpectActions(std::move(expected));
}

PlayerControls::~PlayerControls() {
    Dispose();
}

// Can be repeated, as the destructor does after an explicit call: resetting an empty asset does
// nothing and the pointers are merely nulled again.
void PlayerControls::Dispose() {
    asset.reset();
    m_Player = nullptr;
    m_PlayerActionsCallbackInterface = nullptr;
    for (const ActionEntry& entry : Actions()) this->*entry.field = nullptr;
}

// Gate for the calls the header forwards to the asset. The PlayerActions accessors bypass it and
// return null after Dispose.
InputActionAsset& PlayerControls::Asset() const {
    if (!asset) throw std::logic_error("PlayerControls used after Dispose");
    return *asset;
}

// Call it before Dispose, which nulls the action fields dereferenced here. The old receiver is
// detached first, so setting the same instance twice does not deliver each notification twice.
void PlayerControls::PlayerActions::SetCallbacks(IPlayerActions* instance) const {
    PlayerControls& w = *m_Wrapper;
    if (IPlayerActions* old = w.m_PlayerActionsCallbackInterface) {
        for (const ActionEntry& entry : Actions()) {
            InputAction* action = w.*entry.field;
            action->started.RemoveOwner(old);
            action->performed.RemoveOwner(old);
            action->canceled.RemoveOwner(old);
        }
    }
    w.m_PlayerActionsCallbackInterface = instance;
    if (!instance) return;
    for (const ActionEntry& entry : Actions()) {
        InputAction* action = w.*entry.field;
        // Captures the raw receiver pointer, so a receiver must be replaced or cleared with null
        // before it is destroyed. All three phases reach the same callback.
        auto forward = [instance, callback = entry.callback](const CallbackContext& context) {
            (instance->*callback)(context);
        };
        action->started.Add(instance, forward);
        action->performed.Add(instance, forward);
        action->canceled.Add(instance, forward);
    }
}

}  // namespace rh
