#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Ref.h"
#include "platform/net/NetBehaviour.h"
#include "services/IOnlineLobby.h"

namespace rh {

class Button;
class GameObject;
class InputField;
class NetClient;
class PlayerPrefs;
class RemoteConfigManager;
class RewardedAdsMenu;
class Text;

// The online lobby of the main menu: asks for a nickname once, keeps the device connected,
// finds a two-player room on a quick match, shows the progress in one status line and, once
// the room is full, loads the match scene on both devices. It also starts the offline level.
// Before a search or an offline start the menu time is added to the saved advert play time;
// past 180 seconds the advert is shown instead.
class OnlineMenuManager : public NetBehaviour, public IOnlineLobby {
public:
    static constexpr float kAdvertThreshold = 180.0f;
    static constexpr int kMinNameUnits = 4;
    static constexpr int kMatchScene = 2;
    static constexpr int kOfflineScene = 1;
    // A second player who hears no start from the room's master this long leaves the room and
    // searches again.
    static constexpr float kStartLimit = 8.0f;
    // Reconnection after a lost or failed connection: the first wait, doubled after each
    // failure up to the longest.
    static constexpr float kFirstRetry = 1.0f;
    static constexpr float kLongestRetry = 30.0f;

    Ref<Text> onlineTxt;
    Ref<Text> nameErrorTxt;
    Ref<Button> onlineBtn;
    Ref<Button> nameBtn;
    Ref<Button> cancelBtn;
    Ref<GameObject> nicknamePanel;
    Ref<GameObject> loadingPanel;
    Ref<InputField> nameField;
    bool waitUntilRoomFilled = false;
    bool isConnected = false;
    std::int32_t mapNum = 0;
    std::int32_t onlineNum = 0;
    std::vector<std::string> userNames;
    std::string myName;
    float adsTimer = 0.0f;
    Ref<RewardedAdsMenu> ads;
    Ref<RemoteConfigManager> RCM;

    static constexpr std::uint8_t UserData = 1;
    static constexpr std::uint8_t StartGameData = 2;

    static void Fields(FieldBinder<OnlineMenuManager>& f);
    static void Methods(MethodBinder<OnlineMenuManager>& m) {
        m("QuickMatch", &OnlineMenuManager::QuickMatch);
        m("SetNickName", &OnlineMenuManager::SetNickName);
        m("StartGame", &OnlineMenuManager::StartGame);
        m("LeaveCurrentRoom", &OnlineMenuManager::LeaveCurrentRoom);
        m("LeaveLobby", &OnlineMenuManager::LeaveLobby);
        m("CheckInternetConnection", &OnlineMenuManager::CheckInternetConnection);
        m("DeleteSavedNames", &OnlineMenuManager::DeleteSavedNames);
    }

    void Awake() override;
    void Start() override;
    void Update() override;

    void QuickMatch();
    void SetNickName();
    void StartGame();
    void LeaveCurrentRoom();
    void LeaveLobby() override;
    void CheckInternetConnection();
    void DeleteSavedNames();

    // The length rule of SetNickName, in 16-bit text units.
    static std::size_t TextUnits(const std::string& utf8);

    // Service callbacks.
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnDisconnected(const std::string& cause) override;
    void OnJoinedRoom() override;
    void OnJoinRandomFailed(const std::string& reason) override;
    void OnCreateRoomFailed(const std::string& reason) override;
    void OnLeftRoom() override;
    void OnEvent(const NetEvent& event) override;

private:
    void CreateRoom();
    void SendUserName();
    void SendStartGame();
    void AddUserName(const std::string& name);
    void StartMatch();
    void SaveCarChoice();
    void AddPlayTime();
    bool AdvertDue() const;
    void SetStatus(const std::string& text);
    void ShowCancel(bool shown);
    PlayerPrefs& prefs() const;
    void Connect();
    void Reconnect();
    void UpdateConnection(NetClient& client);
    void CheckStartFromMaster(NetClient& client);
    void SearchAgain();
    std::string NoConnectionText() const;
    double Now() const;

    // The connection as the lobby keeps it: an automatic retry pending (seconds left, below 0
    // for none), its back-off, and why the last one ended.
    float retryIn_ = -1.0f;
    float backoff_ = kFirstRetry;
    std::string lastCause_;
    bool stayOffline_ = false;    // left on purpose (offline start, update required)
    bool searchWanted_ = false;   // quick match pressed while connecting
    bool leaveAsked_ = false;     // the room left was left on this device's request
    bool awaitingStart_ = false;  // second player in a room, no start heard yet
    double joinedRoomAt_ = 0.0;
    bool matchStarting_ = false;  // StartGameData heard

    Task StartOnlineGame();
    Task ShowCancelRoomButton();
    Task OnlineLoadLevel();
    Task LoadOfflineLevel();
};

}  // namespace rh
