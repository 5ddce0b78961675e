/*
 * Builds the game's input actions from an embedded JSON definition and routes their events to a
 * listener. The table in Actions() ties each action's member pointer to its name in the JSON and
 * to the listener's method. The constructor walks that table to fill the pointers, SetCallbacks to
 * subscribe and unsubscribe, and Dispose to clear them. Callbacks can be connected once
 * construction has finished and until Dispose, after which the action pointers are null and
 * Asset() throws.
 */
#include "game/PlayerControls.h"

#include <stdexcept>

#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"

namespace rh {

namespace {

// Turns a missing input system into an exception at construction, so the rest of the class can
// work with a reference and needs no null test. The returned object still belongs to the engine.
InputSystem& RequireInput(Engine& engine) {
    InputSystem* input = engine.System<InputSystem>();
    if (!input) throw std::logic_error("PlayerControls: the engine has no InputSystem");
    return *input;
}

}  // namespace

// The one list that the constructor, SetCallbacks and Dispose share, so they cannot disagree about
// which actions exist. A new action needs a member pointer, an IPlayerActions method, an entry in
// the JSON and a row here, with the array size raised to match in both the return type and the
// local. A size larger than the number of rows would still compile and leave the last entries with
// null pointers, which the loops would then use.
const std::array<PlayerControls::ActionEntry, 19>& PlayerControls::Actions() {
    // Built on the first call and shared by all PlayerControls objects. That works because the
    // rows hold pointers to members, not to actions: each user combines a row with its own object,
    // as in this->*entry.field. The name must match the JSON letter for letter, including spaces
    // and odd spellings such as "ChoostCar Right", since it is the lookup key. Swapping two method
    // pointers would compile without complaint and send one action's events to the other's
    // handler, because all the methods share one signature.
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

// The argument is evaluated before the other constructor begins, so an engine without input throws
// before any JSON is parsed.
PlayerControls::PlayerControls(Engine& engine) : PlayerControls(RequireInput(engine)) {}

// The asset is created in the initialiser list because the body looks up the map and the actions
// in it. Parsing therefore happens once for each PlayerControls object, and two objects do not
// share an asset through this code.
PlayerControls::PlayerControls(InputSystem& input)
    : asset(InputActionAsset::FromJson(DefinitionText(), input, "PlayerControls")) {
    // "Player" is the single map in the definition. The result is dereferenced in the loop below
    // with no null test, so this name and the one in the JSON have to change together.
    m_Player = asset->FindActionMap("Player", true);
    // Resolves each name once and keeps the pointer, so later use of an action costs no text
    // search. For example, the "Drift" row stores its action in m_Player_Drift. After the loop all
    // 19 members are set, which SetCallbacks relies on when it dereferences them.
    for (const ActionEntry& entry : Actions())
        this->*entry.field = m_Player->FindAction(entry.name, true);
}

// Uses the same teardown as an explicit Dispose. An object that was already disposed passes
// through it again with no further effect, since resetting an empty asset and writing null twice
// change nothing.
PlayerControls::~PlayerControls() {
    Dispose();
}

// Ends the use of this object early, before its destructor runs. It does not unsubscribe the
// listener action by action; it lets go of the asset and forgets the listener. Nothing here
// rebuilds the asset, so a disposed object stays that way and a new PlayerControls is needed to
// get input again.
void PlayerControls::Dispose() {
    asset.reset();
    // The map and action pointers were looked up in the asset just released, so they are cleared
    // with it and cannot be followed afterwards.
    m_Player = nullptr;
    // Forgetting the listener matters for later calls: SetCallbacks would otherwise see an old
    // listener and try to remove it through action pointers that are now null.
    m_PlayerActionsCallbackInterface = nullptr;
    // Going through the table clears each action member, including ones added later, as long as
    // they have a row.
    for (const ActionEntry& entry : Actions()) this->*entry.field = nullptr;
}

// Gives access to the asset behind a check, so use after Dispose ends in a clear exception instead
// of a null dereference. The reference is valid only while the asset lives, so callers should not
// keep it past Dispose.
InputActionAsset& PlayerControls::Asset() const {
    if (!asset) throw std::logic_error("PlayerControls used after Dispose");
    return *asset;
}

// Replaces the current listener: the old one is unsubscribed from all actions, the new one is
// remembered, then subscribed. Passing null only disconnects. One listener is held at a time, so a
// second call takes the events away from the first object. The events carry a plain pointer to the
// listener, so it has to be disconnected before it is destroyed. After Dispose a null argument
// passes straight through, but a real listener must not be given, because the action pointers are
// null.
void PlayerControls::PlayerActions::SetCallbacks(IPlayerActions* instance) const {
    // The method is const because it changes the wrapper it points to and not this small handle.
    // Copies of a handle that point to one wrapper therefore see the same listener.
    PlayerControls& w = *m_Wrapper;
    // Null on the first call, after a disconnect and after Dispose, and then there is nothing to
    // remove.
    if (IPlayerActions* old = w.m_PlayerActionsCallbackInterface) {
        for (const ActionEntry& entry : Actions()) {
            InputAction* action = w.*entry.field;
            // Removal goes by owner because the subscribed lambdas cannot be compared with each
            // other; the listener's address identifies them instead. It must be the same pointer
            // that was passed to Add. All three events need it, or the old listener would go on
            // receiving, say, releases without presses.
            action->started.RemoveOwner(old);
            action->performed.RemoveOwner(old);
            action->canceled.RemoveOwner(old);
        }
    }
    // Stored after the removal, which needs the old value, and before the early return, so that
    // passing null also records that no listener is left.
    w.m_PlayerActionsCallbackInterface = instance;
    // Stops here on a disconnect. Going on would subscribe lambdas that call a method through a
    // null pointer.
    if (!instance) return;
    // Giving the same listener again does not double its events, because the loop above has
    // already removed its earlier subscriptions.
    for (const ActionEntry& entry : Actions()) {
        InputAction* action = w.*entry.field;
        // Adapts an event to a call of one listener method. The method pointer is copied into the
        // lambda, so the lambda does not depend on the loop variable, which is gone by the time an
        // input event arrives. The listener is captured as a plain pointer, which does not keep it
        // alive.
        auto forward = [instance, callback = entry.callback](const CallbackContext& context) {
            (instance->*callback)(context);
        };
        // One method receives all three phases, so OnDrift, for instance, is called from started,
        // performed and canceled alike. A handler that should act on one phase has to look at the
        // context it is given, or it may run more than once for a single press. With 19 actions
        // this makes 57 subscriptions for each listener.
        action->started.Add(instance, forward);
        action->performed.Add(instance, forward);
        action->canceled.Add(instance, forward);
    }
}

// Returns a string literal, so the pointer stays valid for the whole program and nobody frees it.
// The raw literal runs up to the closing )json" mark, and everything in between, even something
// written as a C++ comment, is handed to the JSON parser. Explanations therefore have to stay
// outside the text.
const char* PlayerControls::DefinitionText() {
    // Bindings point to actions by name, so renaming an action means changing its bindings and its
    // row in Actions() too. The "AD" composite is followed by its part entries, with a as left and
    // d as right. Several gamepad buttons serve more than one action: buttonSouth is bound to
    // Jump, Pause Continue and Next Level, so the listener has to choose by game state. The
    // keyboard paths w, s, a, d, leftShift, space and q are repeated as defaults in
    // GameSettings::DrivingKeys() and must stay equal there, or remapping would name a key that is
    // not bound.
    return R"json({
    "name": "PlayerControls",
    "maps": [
        {
            "name": "Player",
            "id": "69bb2dc4-8631-4aea-a7e2-d17a2247b715",
            "actions": [
                {
                    "name": "Turn Right and Left",
                    "type": "Value",
                    "id": "b22d0732-4e53-4163-98dd-749eabf3816e",
                    "expectedControlType": "Vector2",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": true
                },
                {
                    "name": "Speed",
                    "type": "Button",
                    "id": "f35c4d8d-0c30-4681-802d-d02575888b5c",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Stop",
                    "type": "Button",
                    "id": "c9908cb0-51ed-428e-8c17-1e39c9ecda4c",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Drift",
                    "type": "Button",
                    "id": "4a5d8fe1-eda0-40b9-a58b-7f217d05ac28",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Jump",
                    "type": "Button",
                    "id": "da34ac85-857f-4a97-a90e-829ee18212af",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Flip",
                    "type": "Button",
                    "id": "2917708f-ca72-4b9c-a253-5c26521b6dce",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "ChooseCar Left",
                    "type": "Button",
                    "id": "8a246771-d760-4abf-a665-cf00d41460c4",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "ChoostCar Right",
                    "type": "Button",
                    "id": "45030c09-f3d2-4432-9aa0-b90f176126d1",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Start",
                    "type": "Button",
                    "id": "ff231a34-fe72-49aa-8218-a5149dfaf355",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Buy",
                    "type": "Button",
                    "id": "c4271f31-fadc-471f-8728-3e33e91a968a",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Ads",
                    "type": "Button",
                    "id": "e6013a39-adc3-4f62-aabf-706b7302ad96",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Pause",
                    "type": "Button",
                    "id": "e44a2c81-0f2a-4601-99ec-51dbdcf01903",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Pause Continue",
                    "type": "Button",
                    "id": "e098347a-8a9a-47a3-aff2-48547e415abd",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Pause Quit",
                    "type": "Button",
                    "id": "c395c86e-a681-46de-8ffa-c201342c06ad",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Next Level",
                    "type": "Button",
                    "id": "ee870214-439c-4e1d-8802-5f6b3b701c3c",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Final Quit",
                    "type": "Button",
                    "id": "0b18ef61-2714-4a77-a346-b4992cce2667",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Final Ads",
                    "type": "Button",
                    "id": "d4170598-20c4-4334-9677-7b5c7bc4ea15",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "Replay",
                    "type": "Button",
                    "id": "58205c7e-9e14-4f6b-8d4c-6b67cdfcd5c6",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                },
                {
                    "name": "ChangeMaterial",
                    "type": "Button",
                    "id": "4147a2f1-cf9c-44f9-b8d0-32d1f8e8c863",
                    "expectedControlType": "Button",
                    "processors": "",
                    "interactions": "",
                    "initialStateCheck": false
                }
            ],
            "bindings": [
                {
                    "name": "",
                    "id": "eb1f4bae-4af9-4c12-aba1-679a9e8addb1",
                    "path": "<Gamepad>/leftStick",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Turn Right and Left",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "AD",
                    "id": "0d064d83-698c-4464-b868-b85109409dd3",
                    "path": "2DVector",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Turn Right and Left",
                    "isComposite": true,
                    "isPartOfComposite": false
                },
                {
                    "name": "up",
                    "id": "461ca413-98be-46fe-aef6-659f3d361653",
                    "path": "",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Turn Right and Left",
                    "isComposite": false,
                    "isPartOfComposite": true
                },
                {
                    "name": "down",
                    "id": "edec7ce1-1b0f-4551-8c7c-2727bf1e26d5",
                    "path": "",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Turn Right and Left",
                    "isComposite": false,
                    "isPartOfComposite": true
                },
                {
                    "name": "left",
                    "id": "c52801ce-9c5a-4ead-ba7f-a618e4ad71ba",
                    "path": "<Keyboard>/a",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Turn Right and Left",
                    "isComposite": false,
                    "isPartOfComposite": true
                },
                {
                    "name": "right",
                    "id": "5c85bd07-f0f2-437c-9aef-6d87fca0f23f",
                    "path": "<Keyboard>/d",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Turn Right and Left",
                    "isComposite": false,
                    "isPartOfComposite": true
                },
                {
                    "name": "",
                    "id": "c7cd94b5-0b63-456a-8715-cb1c1b335516",
                    "path": "<Keyboard>/s",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Stop",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "595b6ac1-3050-441b-bc83-f68a840ddd67",
                    "path": "<Gamepad>/leftTrigger",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Stop",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "c5429c66-33db-408e-b86d-8d9cc31506c8",
                    "path": "<Keyboard>/space",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Jump",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "1f410e7b-c187-44ba-b388-52210a580855",
                    "path": "<Gamepad>/buttonSouth",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Jump",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "8d937a01-f79b-4634-a67e-41bb7a0ab726",
                    "path": "<Keyboard>/w",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Speed",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "df61c62b-cc57-4423-9680-7d8ca86ffa3b",
                    "path": "<Gamepad>/rightTrigger",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Speed",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "92231263-d45b-4c5a-8e56-5267845af29a",
                    "path": "<Keyboard>/q",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Flip",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "80135724-d0cd-4346-803a-824435f2c3d5",
                    "path": "<Gamepad>/buttonNorth",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Flip",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "12b9c44d-85d8-4055-8ed4-b4fe64f8248a",
                    "path": "<Keyboard>/leftArrow",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "ChooseCar Left",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "f50646d3-f982-4d47-96d8-9dadb42a86bf",
                    "path": "<Gamepad>/dpad/left",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "ChooseCar Left",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "7b41b98a-a4e8-490b-a1c4-6cfb5ff9fa52",
                    "path": "<Keyboard>/rightArrow",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "ChoostCar Right",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "0c329163-1aef-498e-845c-b2bed5d647c1",
                    "path": "<Gamepad>/dpad/right",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "ChoostCar Right",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "59a51df4-6415-4bc7-bb82-c40694bd0496",
                    "path": "<Keyboard>/enter",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Start",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "d86f9686-aef2-43e1-bf0b-32921ee651d9",
                    "path": "<Gamepad>/start",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Start",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "4e91dcd1-03cd-4205-8f50-1d13c18b6400",
                    "path": "<Gamepad>/buttonEast",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Buy",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "ea0b1e8a-370f-47ab-be28-af265809e3fa",
                    "path": "<Gamepad>/buttonNorth",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Ads",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "f7050f06-3d96-4543-ad85-0d46b556e6ab",
                    "path": "<Gamepad>/start",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Pause",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "2158e83a-d2eb-44cb-a937-1d406130d3db",
                    "path": "<Gamepad>/buttonSouth",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Pause Continue",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "6bac20e6-5f22-4a73-b687-0e575f9ab5a4",
                    "path": "<Gamepad>/buttonEast",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Pause Quit",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "d553a7db-89d6-4ab0-ade5-f1c0053ef010",
                    "path": "<Gamepad>/buttonSouth",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Next Level",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "0e195e00-20a3-46e3-8115-40f532482b56",
                    "path": "<Gamepad>/buttonEast",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Final Quit",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "a574cfe2-517a-48ac-836e-f548227a22a5",
                    "path": "<Gamepad>/buttonNorth",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Final Ads",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "8d17c933-dfcd-451d-aeb6-d81b0ce8a8cc",
                    "path": "<Gamepad>/buttonWest",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Replay",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "df1930b8-989b-4098-9558-3eac72812b1d",
                    "path": "<Keyboard>/m",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "ChangeMaterial",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "003f306e-6b89-41bc-920f-fd3073fd316b",
                    "path": "<Gamepad>/buttonWest",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "ChangeMaterial",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "925f3ccb-0e26-4567-bf75-94164f5f3de8",
                    "path": "<Keyboard>/leftShift",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Drift",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "6b1f0c2e-3a4d-4e5f-8a9b-0c1d2e3f4a51",
                    "path": "<Gamepad>/leftShoulder",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "ChooseCar Left",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "7c2a1d3f-4b5e-4f60-9bac-1d2e3f4a5b62",
                    "path": "<Gamepad>/rightShoulder",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "ChoostCar Right",
                    "isComposite": false,
                    "isPartOfComposite": false
                },
                {
                    "name": "",
                    "id": "8d3b2e4a-5c6f-4071-acbd-2e3f4a5b6c73",
                    "path": "<Keyboard>/b",
                    "interactions": "",
                    "processors": "",
                    "groups": "",
                    "action": "Buy",
                    "isComposite": false,
                    "isPartOfComposite": false
                }
            ]
        }
    ],
    "controlSchemes": []
})json";
}

}  // namespace rh
