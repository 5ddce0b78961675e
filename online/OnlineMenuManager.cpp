/*
 * Drives the lobby as a chain of service callbacks and coroutines. Start connects,
 * OnConnectedToMaster joins the lobby, and QuickMatch starts a search that joins a random room or,
 * failing that, creates one. The room's master waits for the second player and raises
 * StartGameData to all, and each device then loads the match scene from its own OnEvent. onlineNum
 * is 1 while a search or room is active and must return to 0 before another search can begin;
 * waitUntilRoomFilled tells Update that the master is still waiting.
 */
#include "online/OnlineMenuManager.h"

#include "garage/ChooseCar.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/device/Device.h"
#include "platform/net/NetClient.h"
#include "platform/net/RoomOptions.h"
#include "platform/net/WireLimits.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "services/RemoteConfigManager.h"
#include "services/RewardedAdsMenu.h"

namespace rh {

void OnlineMenuManager::Fields(FieldBinder<OnlineMenuManager>& f) {
    f("onlineTxt", &OnlineMenuManager::onlineTxt);
    f("nameErrorTxt", &OnlineMenuManager::nameErrorTxt);
    f("onlineBtn", &OnlineMenuManager::onlineBtn);
    f("nameBtn", &OnlineMenuManager::nameBtn);
    f("cancelBtn", &OnlineMenuManager::cancelBtn);
    f("nicknamePanel", &OnlineMenuManager::nicknamePanel);
    f("loadingPanel", &OnlineMenuManager::loadingPanel);
    f("nameField", &OnlineMenuManager::nameField);
}

PlayerPrefs& OnlineMenuManager::prefs() const {
    return *engine().System<PlayerPrefs>();
}

// Counts UTF-16 units from the lead bytes alone. A two-byte accented letter counts 1 and a
// four-byte emoji 2, so two emoji already reach the minimum of 4.
std::size_t OnlineMenuManager::TextUnits(const std::string& utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
    }
    return units;
}

void OnlineMenuManager::SetStatus(const std::string& text) {
    if (onlineTxt) onlineTxt->SetText(text);
}

void OnlineMenuManager::ShowCancel(bool shown) {
    if (cancelBtn) cancelBtn->gameObject().SetActive(shown);
}

void OnlineMenuManager::Awake() {
    // The field stops where the wire format would.
    if (nameField && (nameField->characterLimit <= 0 ||
                      nameField->characterLimit > int(WireLimits::kMaxNicknameUnits)))
        nameField->characterLimit = int(WireLimits::kMaxNicknameUnits);
    const bool named = prefs().HasKey("name");
    if (named) myName = prefs().GetString("name");
    if (nicknamePanel) nicknamePanel->SetActive(!named);
}

void OnlineMenuManager::Start() {
    isConnected = false;
    if (NetClient* client = net())
        client->ConnectUsingSettings();
    else
        log().Warning("OnlineMenuManager: no network facility; the lobby stays offline");

    if (onlineBtn) onlineBtn->onClick.AddListener(this, &OnlineMenuManager::QuickMatch);
    ads = engine().FindObjectOfType<RewardedAdsMenu>();
    RCM = engine().FindObjectOfType<RemoteConfigManager>();
    if (nameBtn) nameBtn->onClick.AddListener(this, &OnlineMenuManager::SetNickName);

    waitUntilRoomFilled = false;
    mapNum = engine().random().Range(1, 3);
    log().Info("lobby map number " + std::to_string(mapNum));
    adsTimer = 0.0f;
    onlineNum = 0;
}

void OnlineMenuManager::Update() {
    adsTimer += time().realDeltaTime;
    NetClient* client = net();
    // Only the master starts the match, and clearing the flag afterwards makes it start once
    // rather than on every frame with two players present.
    if (client && client->IsMasterClient() && waitUntilRoomFilled &&
        client->RoomPlayerCount() == 2) {
        StartMatch();
        waitUntilRoomFilled = false;
    }
    if (!client || !client->IsConnected()) {
        ShowCancel(false);
        SetStatus("No Connection..");
    }
}

// The master's side once the room holds both players.
void OnlineMenuManager::StartMatch() {
    // The name goes out before the start message, so the other side can show who joined.
    // SendStartGame also targets this device, whose own OnEvent then begins loading. Closing comes
    // last, once both messages are raised.
    SendUserName();
    SendStartGame();
    net()->CloseRoom();
}

void OnlineMenuManager::OnConnectedToMaster() {
    net()->JoinLobby();
    SetStatus("Connected To Master");
    net()->SetAutomaticallySyncScene(true);
}

void OnlineMenuManager::OnJoinedLobby() {
    if (onlineNum == 0) SetStatus("I'm Online");
    isConnected = true;
}

void OnlineMenuManager::OnDisconnected(const std::string& cause) {
    log().Info("lobby: disconnected (" + cause + ")");
    NetClient* client = net();
    if (client->InRoom()) client->LeaveRoom();
    if (client->InLobby()) client->LeaveLobby();
    SetStatus("No Connection..");
    // The room went with the connection: a later quick match must be able to search again.
    onlineNum = 0;
    waitUntilRoomFilled = false;
}

void OnlineMenuManager::OnJoinedRoom() {
    NetClient* client = net();
    // A joining player only introduces itself; the start message has to come from the master.
    if (!client->IsMasterClient()) {
        SendUserName();
        return;
    }
    SetStatus("Joined Room");
    // If the room is already full there is nothing to wait for. Otherwise Update takes over and
    // calls StartMatch when the count reaches 2.
    if (client->RoomPlayerCount() == 2) {
        StartMatch();
        return;
    }
    waitUntilRoomFilled = true;
    SetStatus("Waiting for Players");
}

// No room could be joined, so this device opens one and waits in it for an opponent.
void OnlineMenuManager::OnJoinRandomFailed(const std::string&) {
    CreateRoom();
}

void OnlineMenuManager::OnCreateRoomFailed(const std::string& reason) {
    log().Info("lobby: room creation failed: " + reason);
    SetStatus("Please Try Again in 1 min");
    ShowCancel(false);
    // Lets the next quick match pass the "already running" check in StartOnlineGame.
    onlineNum = 0;
}

void OnlineMenuManager::OnLeftRoom() {
    SetStatus("left room..");
    ShowCancel(false);
    onlineNum = 0;
}

void OnlineMenuManager::CreateRoom() {
    RoomOptions options;
    // Must agree with the count of 2 that Update and OnJoinedRoom test for.
    options.maxPlayers = 2;
    options.isVisible = true;
    options.isOpen = true;
    net()->CreateRoom(options);
}

// Accepts 4 units up to the wire limit. A refused name only changes the error text: the saved name
// stays and the panel stays open.
void OnlineMenuManager::SetNickName() {
    const std::string text = nameField ? nameField->text() : std::string();
    const std::size_t units = TextUnits(text);
    if (units < std::size_t(kMinNameUnits)) {
        if (nameErrorTxt) nameErrorTxt->SetText("at least 4 letters");
        return;
    }
    if (units > WireLimits::kMaxNicknameUnits) {
        const std::string limit = std::to_string(WireLimits::kMaxNicknameUnits);
        log().Warning("nickname of " + std::to_string(units) + " letters refused: at most " +
                      limit);
        if (nameErrorTxt) nameErrorTxt->SetText("at most " + limit + " letters");
        return;
    }
    prefs().SetString("name", text);
    myName = prefs().GetString("name");
    AddUserName(myName);
    if (nicknamePanel) nicknamePanel->SetActive(false);
}

void OnlineMenuManager::QuickMatch() {
    if (RCM) RCM->FetchRemoteConfig();
    StartCoroutine(StartOnlineGame());
}

// Moves the menu time into the saved total and restarts the counter, so no second is added twice.
// With 170 saved and 15 more in the menu the total is 185, and an advert is due.
void OnlineMenuManager::AddPlayTime() {
    prefs().SetFloat("AdsTimer", prefs().GetFloat("AdsTimer") + adsTimer);
    adsTimer = 0.0f;
}

// Reads only the saved total, so AddPlayTime has to run first. Exactly 180 is not yet due.
bool OnlineMenuManager::AdvertDue() const {
    return prefs().GetFloat("AdsTimer") > kAdvertThreshold;
}

Task OnlineMenuManager::StartOnlineGame() {
    NetClient* client = net();
    if (!client || !client->IsConnected()) {
        CheckInternetConnection();
        co_return;
    }
    if (onlineNum == 0) SetStatus("Searching...");
    // Being connected is not enough: isConnected is set by OnJoinedLobby, so this waits a frame at
    // a time until the lobby has been joined.
    while (!isConnected) {
        SetStatus("Searching...");
        co_await NextFrame();
    }
    if (onlineNum == 0) SetStatus("Searching...");
    co_await Wait(2.0f);

    log().Debug("We Are Here");
    if (onlineNum != 0) co_return;  // a search is already running
    AddPlayTime();
    if (AdvertDue()) {
        SetStatus("I'm Online");
        if (ads) ads->StartAds.Invoke();
        co_return;
    }
    // The connection may have gone during the wait; then this is a reconnection, not a search.
    if (!client->JoinRandomRoom()) {
        CheckInternetConnection();
        co_return;
    }
    SetStatus("Searching...");
    StartCoroutine(ShowCancelRoomButton());
    // Set only after the join request was accepted. If the button is pressed twice within the
    // two-second wait, both coroutines get this far in turn, and the second finds 1 and stops.
    onlineNum = 1;
}

// Joining or creating a room finishes later through callbacks, so this checks each frame and shows
// the button once there is a room to leave.
Task OnlineMenuManager::ShowCancelRoomButton() {
    for (;;) {
        if (net()->InRoom()) {
            ShowCancel(true);
            co_return;
        }
        co_await NextFrame();
    }
}

void OnlineMenuManager::SendUserName() {
    net()->RaiseEvent(UserData, NetPayload{myName, mapNum}, NetTarget::Others);
}

void OnlineMenuManager::SendStartGame() {
    net()->RaiseEvent(StartGameData, NetPayload{myName}, NetTarget::All);
}

void OnlineMenuManager::AddUserName(const std::string& name) {
    userNames.push_back(name);
}

// Codes 1 and 2 are also used by OnlineGameManager with other meanings for code 2, so a code is
// only understood together with the scene that handles it.
void OnlineMenuManager::OnEvent(const NetEvent& event) {
    if (event.code == StartGameData) {
        StartCoroutine(OnlineLoadLevel());
        ShowCancel(false);
        return;
    }
    if (event.code != UserData) return;
    std::string name;
    std::int32_t map = 0;
    // Both values are read before either is stored, so a malformed message changes neither the
    // name list nor mapNum.
    if (!PayloadString(event.payload, 0, name) || !PayloadInt(event.payload, 1, map)) {
        log().Warning("lobby: UserData from player " + std::to_string(event.sender) +
                      " dropped: expected a name and a map number");
        return;
    }
    AddUserName(name);
    mapNum = map;
    log().Debug("lobby: " + std::to_string(userNames.size()) + " names, map number " +
                std::to_string(mapNum));
    SetStatus(name + " Joined");
    ShowCancel(false);
}

void OnlineMenuManager::SaveCarChoice() {
    const int chosen = ChooseCar::chosenCar;
    // A car without an ownership key is not saved: choosing car 3 without its key stores 0.
    prefs().SetInt("Car", prefs().HasKey(ChooseCar::OwnershipKey(chosen)) ? chosen : 0);
    log().Debug("Car " + std::to_string(prefs().GetInt("Car")));
    prefs().SetInt("Material", ChooseCar::materialNum);
}

Task OnlineMenuManager::OnlineLoadLevel() {
    co_await Wait(1.0f);
    SetStatus("Match Found");
    co_await Wait(2.0f);
    // Saved after the three seconds of waiting, so a car picked meanwhile still counts, and before
    // the load, so the preferences are set when the scene changes.
    SaveCarChoice();
    net()->LoadLevel(kMatchScene);
}

// The offline start. When an advert is due it leaves the room and loads no level, so the player
// has to start again; otherwise it disconnects and loads the level two seconds later.
void OnlineMenuManager::StartGame() {
    SaveCarChoice();
    AddPlayTime();
    if (AdvertDue()) {
        if (net() && net()->InRoom()) LeaveCurrentRoom();
        SetStatus("I'm Online");
        if (ads) ads->StartAds.Invoke();
        return;
    }
    if (loadingPanel) loadingPanel->SetActive(true);
    LeaveLobby();
    StartCoroutine(LoadOfflineLevel());
}

Task OnlineMenuManager::LoadOfflineLevel() {
    co_await Wait(2.0f);
    engine().scenes().LoadScene(kOfflineScene);
}

void OnlineMenuManager::LeaveCurrentRoom() {
    NetClient* client = net();
    if (!client || !client->InRoom()) return;
    // The last player closes the room before leaving it, while it is still the current room.
    if (client->RoomPlayerCount() <= 1) client->CloseRoom();
    client->LeaveRoom();
}

// Ends the whole connection, not just the lobby membership; playing online afterwards needs a new
// connect.
void OnlineMenuManager::LeaveLobby() {
    NetClient* client = net();
    if (!client) return;
    if (client->InRoom() && client->RoomPlayerCount() <= 1) client->CloseRoom();
    client->Disconnect();
}

// With a network present it reconnects. Otherwise, or without a Device system, it disconnects and
// resets onlineNum so that a later search can start.
void OnlineMenuManager::CheckInternetConnection() {
    const Device* device = engine().System<Device>();
    if (device && device->internetReachability() != NetworkReachability::NotReachable) {
        SetStatus("Connecting...");
        if (NetClient* client = net()) client->ConnectUsingSettings();
        return;
    }
    SetStatus("No Connection");
    LeaveLobby();
    onlineNum = 0;
}

// Clears every preference, not only the nickname: the saved car, material, car ownership keys and
// advert time go too.
void OnlineMenuManager::DeleteSavedNames() {
    prefs().DeleteAll();
}

}  // namespace rh
