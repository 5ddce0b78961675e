/*
 * Runs the online lobby of the main menu: it connects, finds or creates a two-player room, swaps
 * names and a map number, and loads the match. Buttons and network callbacks set flags, and Update
 * acts on them: the retry countdown, the start of a filled room and the wait for the master's
 * start. onlineNum is 1 while a search or room is held and 0 otherwise; searchWanted_ carries a
 * search across a lost connection until OnJoinedLobby. The master's StartGameData sends both
 * devices through OnlineLoadLevel, while StartGame drops the connection for the offline race.
 */
#include "online/OnlineMenuManager.h"

#include <algorithm>
#include <cmath>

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

// Counts UTF-16 units, the measure of the nickname limit, from UTF-8 bytes. "Zoé" followed by one
// emoji is 8 bytes but 5 units: 1 for each letter, with the second byte of "é" skipped, and 2 for
// the emoji's four bytes.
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
    // A saved name keeps the nickname panel closed; without one it stays open until SetNickName
    // accepts a text.
    const bool named = prefs().HasKey("name");
    if (named) myName = prefs().GetString("name");
    if (nicknamePanel) nicknamePanel->SetActive(!named);
}

void OnlineMenuManager::Start() {
    isConnected = false;
    if (net())
        Connect();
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

double OnlineMenuManager::Now() const {
    return time().unscaledTime;
}

void OnlineMenuManager::Connect() {
    stayOffline_ = false;
    // A negative retryIn_ means that no attempt is scheduled.
    retryIn_ = -1.0f;
    if (NetClient* client = net()) {
        if (client->session().IsConnecting() || client->IsConnected()) return;
        // An attempt that cannot even begin sets its own countdown here. The wait is not
        // lengthened, unlike after a disconnect.
        if (!client->ConnectUsingSettings()) {
            lastCause_ = "bad server setting";
            retryIn_ = backoff_;
        }
    }
}

void OnlineMenuManager::Reconnect() {
    log().Info("lobby: connecting again");
    Connect();
}

void OnlineMenuManager::Update() {
    adsTimer += time().realDeltaTime;
    NetClient* client = net();
    // OnJoinedRoom sets waitUntilRoomFilled when the master is still alone. Clearing it after the
    // start keeps later frames from starting the same match again.
    if (client && client->IsMasterClient() && waitUntilRoomFilled &&
        client->RoomPlayerCount() == 2) {
        StartMatch();
        waitUntilRoomFilled = false;
    }
    if (!client) {
        ShowCancel(false);
        SetStatus("No Connection..");
        return;
    }
    UpdateConnection(*client);
    CheckStartFromMaster(*client);
}

// Not connected: "Connecting..." while an attempt runs, otherwise why not and when the next
// attempt comes; the lobby tries again by itself, waiting longer after each failure.
void OnlineMenuManager::UpdateConnection(NetClient& client) {
    if (client.IsConnected()) return;
    ShowCancel(false);
    if (client.session().IsConnecting()) {
        SetStatus("Connecting...");
        return;
    }
    SetStatus(NoConnectionText());
    // Nothing is scheduled, as after LeaveLobby, so the lobby stays offline until something calls
    // Connect.
    if (retryIn_ < 0.0f) return;
    retryIn_ -= time().realDeltaTime;
    if (retryIn_ <= 0.0f) Reconnect();
}

// Builds the status from the last cause and the countdown. With "refused by the server: full" and
// 2.3 s left, the prefix is cut and the time rounded up, giving "full; trying again in 3 s" under
// the heading. A requested disconnect with no retry leaves the heading alone.
std::string OnlineMenuManager::NoConnectionText() const {
    std::string why = lastCause_;
    const std::string refused = "refused by the server: ";
    if (why.rfind(refused, 0) == 0) why = why.substr(refused.size());
    if (why == "cannot reach the server") why = "the server does not answer";
    if (why == "disconnected by request") why.clear();
    if (retryIn_ >= 0.0f) {
        // Rounded up and held at 1 or more, so the text does not promise an attempt in 0 s.
        const int seconds = static_cast<int>(std::ceil(retryIn_));
        why += std::string(why.empty() ? "" : "; ") + "trying again in " +
               std::to_string(std::max(1, seconds)) + " s";
    }
    return why.empty() ? "No Connection.." : "No Connection..\n" + why;
}

// A second player whose master does not start the match leaves and searches again, so a
// room whose master never plays cannot hold it.
void OnlineMenuManager::CheckStartFromMaster(NetClient& client) {
    if (!awaitingStart_) return;
    if (!client.InRoom()) {
        awaitingStart_ = false;
        return;
    }
    // The wait ends in two ways: the master role has passed to this device, which means the old
    // master left, or kStartLimit seconds have gone by since joining.
    if (!client.IsMasterClient() && Now() - joinedRoomAt_ < kStartLimit) return;
    awaitingStart_ = false;
    log().Info(client.IsMasterClient()
                   ? "lobby: the room's master left before the start; searching again"
                   : "lobby: no start from the room's master within " +
                         std::to_string(static_cast<int>(kStartLimit)) + " s; searching again");
    LeaveCurrentRoom();
    leaveAsked_ = false;  // the room left is a search going on, not the player's leave
}

// Goes straight to a new room, without the two-second wait and the advert check of
// StartOnlineGame, because the player's search is already under way.
void OnlineMenuManager::SearchAgain() {
    NetClient* client = net();
    if (!client || !client->JoinRandomRoom()) return;
    SetStatus("Searching...");
    StartCoroutine(ShowCancelRoomButton());
    onlineNum = 1;
}

// The master's side once the room holds both players.
void OnlineMenuManager::StartMatch() {
    // The name and map number go out ahead of the start message, since the other device begins its
    // loading sequence as soon as it handles the start.
    SendUserName();
    SendStartGame();
    net()->CloseRoom();
}

void OnlineMenuManager::OnConnectedToMaster() {
    // A connection that succeeds ends the run of growing waits, so the next failure starts again
    // from the shortest.
    backoff_ = kFirstRetry;
    lastCause_.clear();
    net()->JoinLobby();
    SetStatus("Connected To Master");
    net()->SetAutomaticallySyncScene(true);
}

void OnlineMenuManager::OnJoinedLobby() {
    if (onlineNum == 0) SetStatus("I'm Online");
    isConnected = true;
    if (searchWanted_) {
        // Cleared before the search starts, so joining the lobby again later does not repeat it.
        searchWanted_ = false;
        StartCoroutine(StartOnlineGame());
    }
}

void OnlineMenuManager::OnDisconnected(const std::string& cause) {
    log().Info("lobby: disconnected (" + cause + ")");
    NetClient* client = net();
    if (client->InRoom()) client->LeaveRoom();
    if (client->InLobby()) client->LeaveLobby();
    // The room went with the connection: a later quick match must be able to search again,
    // and a search under way goes on once the lobby is back.
    if (onlineNum != 0 && !matchStarting_ && !stayOffline_) searchWanted_ = true;
    onlineNum = 0;
    waitUntilRoomFilled = false;
    awaitingStart_ = false;
    lastCause_ = cause;
    if (!stayOffline_) {
        // This failure waits the current time and the next one twice as long: from a first wait w
        // the waits are w, 2w, 4w, up to kLongestRetry. After LeaveLobby no retry is set.
        retryIn_ = backoff_;
        backoff_ = std::min(2.0f * backoff_, kLongestRetry);
    }
    SetStatus(NoConnectionText());
}

void OnlineMenuManager::OnJoinedRoom() {
    NetClient* client = net();
    // The joining player announces itself and leaves the start to the master; CheckStartFromMaster
    // watches the time from joinedRoomAt_.
    if (!client->IsMasterClient()) {
        SendUserName();
        awaitingStart_ = true;
        joinedRoomAt_ = Now();
        return;
    }
    SetStatus("Joined Room");
    if (client->RoomPlayerCount() == 2) {
        StartMatch();
        return;
    }
    waitUntilRoomFilled = true;
    SetStatus("Waiting for Players");
}

void OnlineMenuManager::OnJoinRandomFailed(const std::string&) {
    // No room could be joined, so this device opens one and waits for the other player there.
    CreateRoom();
}

void OnlineMenuManager::OnCreateRoomFailed(const std::string& reason) {
    log().Info("lobby: room creation failed: " + reason);
    SetStatus(reason.empty() ? "Please Try Again in 1 min"
                             : "Please Try Again in 1 min\n" + reason);
    ShowCancel(false);
    // Back to 0, or the next quick match would stop at its check for a running search.
    onlineNum = 0;
}

void OnlineMenuManager::OnLeftRoom() {
    // Copied and cleared at once, so one requested leave cannot be taken as the reason for a later
    // one.
    const bool asked = leaveAsked_;
    leaveAsked_ = false;
    awaitingStart_ = false;
    waitUntilRoomFilled = false;
    // A room the server closed under a search (nobody came, or its master never started) is
    // no reason to stop searching.
    if (!asked && onlineNum != 0 && !matchStarting_) {
        log().Info("lobby: the room was closed by the server; searching again");
        SearchAgain();
        return;
    }
    SetStatus("left room..");
    ShowCancel(false);
    onlineNum = 0;
}

void OnlineMenuManager::CreateRoom() {
    RoomOptions options;
    options.maxPlayers = 2;
    options.isVisible = true;
    options.isOpen = true;
    net()->CreateRoom(options);
}

void OnlineMenuManager::SetNickName() {
    const std::string text = nameField ? nameField->text() : std::string();
    // A missing field reads as an empty text of 0 units and is refused as too short.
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

void OnlineMenuManager::AddPlayTime() {
    // The seconds gathered since the last call move into the saved total, and the counter restarts
    // so that none count twice: 100 saved and 20 new make 120.
    prefs().SetFloat("AdsTimer", prefs().GetFloat("AdsTimer") + adsTimer);
    adsTimer = 0.0f;
}

// Looks only at the saved total, so AddPlayTime has to run first, as it does in both callers.
bool OnlineMenuManager::AdvertDue() const {
    return prefs().GetFloat("AdsTimer") > kAdvertThreshold;
}

Task OnlineMenuManager::StartOnlineGame() {
    NetClient* client = net();
    if (client && !client->IsConnected() && !stayOffline_ &&
        (client->session().IsConnecting() || retryIn_ >= 0.0f)) {
        // Pressed while connecting: the search runs once the lobby is joined.
        searchWanted_ = true;
        // No attempt is running, only the countdown, so the press cuts the wait short.
        if (!client->session().IsConnecting()) Reconnect();
        SetStatus("Connecting...");
        co_return;
    }
    if (!client || !client->IsConnected()) {
        CheckInternetConnection();
        // Reached after a deliberate disconnect or with no retry scheduled. If the check above
        // began an attempt, the search is kept for OnJoinedLobby.
        if (client && client->session().IsConnecting()) searchWanted_ = true;
        co_return;
    }
    if (onlineNum == 0) SetStatus("Searching...");
    // The connection can be up before the lobby is joined; OnJoinedLobby sets isConnected.
    while (!isConnected) {
        SetStatus("Searching...");
        co_await NextFrame();
    }
    if (onlineNum == 0) SetStatus("Searching...");
    co_await Wait(2.0f);

    log().Debug("We Are Here");
    // Tested after the wait because two quick presses run two of these coroutines. The first to
    // resume sets onlineNum to 1, and the second stops here.
    if (onlineNum != 0) co_return;  // a search is already running
    AddPlayTime();
    if (AdvertDue()) {
        // The advert takes the place of the search: onlineNum stays 0, and the player has to press
        // again.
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
    onlineNum = 1;
}

// Joining is answered some frames later, so this polls until the room is entered and only then
// offers the cancel button.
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
    // OnEvent reads the name at index 0 and the map number at index 1, so this order must stay.
    net()->RaiseEvent(UserData, NetPayload{myName, mapNum}, NetTarget::Others);
}

void OnlineMenuManager::SendStartGame() {
    net()->RaiseEvent(StartGameData, NetPayload{myName}, NetTarget::All);
}

void OnlineMenuManager::AddUserName(const std::string& name) {
    userNames.push_back(name);
}

void OnlineMenuManager::OnEvent(const NetEvent& event) {
    if (event.code == StartGameData) {
        awaitingStart_ = false;
        // Keeps a disconnect or a closed room from starting a new search while the level is about
        // to load.
        matchStarting_ = true;
        StartCoroutine(OnlineLoadLevel());
        ShowCancel(false);
        return;
    }
    if (event.code != UserData) return;
    std::string name;
    std::int32_t map = 0;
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
    // A car without its ownership key is not saved: if car 3 is chosen but not owned, car 0 is
    // stored.
    prefs().SetInt("Car", prefs().HasKey(ChooseCar::OwnershipKey(chosen)) ? chosen : 0);
    log().Debug("Car " + std::to_string(prefs().GetInt("Car")));
    prefs().SetInt("Material", ChooseCar::materialNum);
}

Task OnlineMenuManager::OnlineLoadLevel() {
    co_await Wait(1.0f);
    SetStatus("Match Found");
    co_await Wait(2.0f);
    // Saved after the waits, three seconds in all, so the choice in force just before loading is
    // the one used. OnlineCarHelper reads "Material" from here to paint the car.
    SaveCarChoice();
    net()->LoadLevel(kMatchScene);
}

void OnlineMenuManager::StartGame() {
    SaveCarChoice();
    AddPlayTime();
    if (AdvertDue()) {
        // With an advert due the offline race does not start; the room is given up, but the
        // connection stays.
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
    // A room with nobody else in it is closed first, so that no one joins it while this device is
    // leaving.
    if (client->RoomPlayerCount() <= 1) client->CloseRoom();
    // Stays false when the leave request fails, so a later closing by the server still resumes the
    // search.
    leaveAsked_ = client->LeaveRoom();
}

void OnlineMenuManager::LeaveLobby() {
    NetClient* client = net();
    if (!client) return;
    // These are set before Disconnect because OnDisconnected reads stayOffline_ to decide whether
    // to retry and whether to keep the search.
    stayOffline_ = true;
    retryIn_ = -1.0f;
    searchWanted_ = false;
    if (client->InRoom() && client->RoomPlayerCount() <= 1) client->CloseRoom();
    client->Disconnect();
}

void OnlineMenuManager::CheckInternetConnection() {
    const Device* device = engine().System<Device>();
    // A device that reports no network, or no Device system at all, takes the offline path below,
    // which also cancels the retries.
    if (device && device->internetReachability() != NetworkReachability::NotReachable) {
        SetStatus("Connecting...");
        Connect();
        return;
    }
    SetStatus("No Connection");
    LeaveLobby();
    onlineNum = 0;
}

void OnlineMenuManager::DeleteSavedNames() {
    // Clears every saved value, not only names: the car, the material, the play time and the car
    // ownership keys go too.
    prefs().DeleteAll();
}

}  // namespace rh
