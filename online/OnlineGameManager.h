#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Ref.h"
#include "platform/net/NetBehaviour.h"
#include "platform/net/NetPayload.h"

namespace rh {

class OnlineEventManager;
class PlayerPrefs;
class Text;

// The match's message layer: keeps the roster, turns hub notifications into room messages and
// received messages back into hub notifications, and ends the match on this device.
class OnlineGameManager : public NetBehaviour {
public:
    // Match message codes.
    static constexpr std::uint8_t UserData = 1;
    static constexpr std::uint8_t AddScoresData = 2;
    static constexpr std::uint8_t MapLengthData = 3;
    static constexpr std::uint8_t MapNumData = 4;
    static constexpr std::uint8_t TimeOverData = 5;
    static constexpr std::uint8_t WinData = 6;

    static constexpr int kMenuScene = 0;
    static constexpr float kLeaveDelay = 4.0f;
    static constexpr int kWon = 1;
    static constexpr int kLost = 2;

    Ref<GameObject> loadingPanel;
    Ref<GameObject> gameplayUI;
    std::vector<Ref<Text>> names;
    std::vector<Ref<Text>> playerScores;
    std::vector<std::string> userNames;
    std::vector<std::int32_t> actors;
    std::vector<std::int32_t> scores;
    std::string myName;
    std::int32_t actorNum = 0;
    std::int32_t scoreNum = 0;
    Ref<OnlineEventManager> OEM;
    Ref<GameObject> root;
    int rootCount = 0;
    // Shown on the result panel when this device loses the service mid-race.
    Ref<GameObject> connectionLostTxt;

    static void Fields(FieldBinder<OnlineGameManager>& f);

    void Awake() override;
    void Start() override;
    void Update() override;

    void SendUserData();
    void SendScoresData();
    void SendLengthData(int legnth);
    void SendMapNumData(int i);
    void SendTimeOverData(int i);
    void SendWinData(int i);

    void OnEvent(const NetEvent& event) override;
    void OnDisconnected(const std::string& cause) override;

    void AddUserData(const std::string& other);
    void AddActorNum(int num);
    void AddScore(int num);
    void DisableLoadingPanel();
    void CloseUI();
    void FixRotationOfMapObjects();
    Task LeaveRoomCo();

    // The match has ended on this device (its first result stands).
    bool finished() const { return finished_; }
    // Real seconds since the race started on this device.
    double raceSeconds() const { return raceSeconds_; }

private:
    void Raise(std::uint8_t code, const NetPayload& payload, bool toAll);
    void ReceiveUserData(const NetEvent& event);
    void ReceiveScore(const NetEvent& event);
    void ReceiveMapLength(const NetEvent& event);
    void ReceiveMapNum(const NetEvent& event);
    void ReceiveTimeOver(const NetEvent& event);
    void ReceiveWin(const NetEvent& event);
    void Finish(int result);
    void Drop(const NetEvent& event, const std::string& why);
    // The announced score when it is plausible, else 0 with a line saying why.
    std::int32_t BoundedScore(const NetEvent& event, std::int32_t score);
    void SetRow(const std::vector<Ref<Text>>& rows, std::size_t index, const std::string& s);
    PlayerPrefs& prefs() const;

    bool finished_ = false;
    bool raceStarted_ = false;
    double raceSeconds_ = 0.0;
    int trackCoins_ = 0;
};

}  // namespace rh
