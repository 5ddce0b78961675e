/*
 * Carries the match between the hub's events and the room's messages, and decides this device's
 * result. Hub events lead to the Send methods; OnEvent hands each arriving message to a Receive
 * method, which checks the sender, and for several kinds asks MatchReferee, before it touches the
 * roster, the hub or the result. The roster is three parallel lists, userNames, actors and scores,
 * with the local player entered by Start. Wins, time-overs and a mid-race disconnect all end in
 * Finish, which acts once and then leaves for the menu.
 */
#include "online/OnlineGameManager.h"

#include "online/MatchReferee.h"
#include "online/OnlineCoin.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineScoreManager.h"
#include "platform/core/Engine.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetEvent.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace rh {

namespace {
void Show(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

void OnlineGameManager::Fields(FieldBinder<OnlineGameManager>& f) {
    f("loadingPanel", &OnlineGameManager::loadingPanel);
    f("gameplayUI", &OnlineGameManager::gameplayUI);
    f("names", &OnlineGameManager::names);
    f("playerScores", &OnlineGameManager::playerScores);
    f("connectionLostTxt", &OnlineGameManager::connectionLostTxt);
}

// Dereferences without a check, so the engine must have a PlayerPrefs system before Start runs.
PlayerPrefs& OnlineGameManager::prefs() const {
    return *engine().System<PlayerPrefs>();
}

void OnlineGameManager::Awake() {
    Show(loadingPanel, true);
}

void OnlineGameManager::Start() {
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    if (!OEM) {
        log().Error("OnlineGameManager: no OnlineEventManager in the scene");
        return;
    }
    OEM->AddScoreEvent.AddListener(this, &OnlineGameManager::SendScoresData);
    OEM->SendUserDataEvent.AddListener(this, &OnlineGameManager::SendUserData);
    OEM->FixRotEvent.AddListener(this, &OnlineGameManager::FixRotationOfMapObjects);
    OEM->startGame.AddListener(this, &OnlineGameManager::DisableLoadingPanel);
    OEM->getMapNum.AddListener(this, &OnlineGameManager::SendMapNumData);
    OEM->timeOver.AddListener(this, &OnlineGameManager::SendTimeOverData);
    OEM->win.AddListener(this, &OnlineGameManager::SendWinData);
    // The count is taken once, here, and is the upper bound BoundedScore uses later; coins taken
    // during the race do not lower it.
    trackCoins_ = static_cast<int>(engine().FindObjectsOfType<OnlineCoin>().size());

    NetClient* client = net();
    // The listeners above stay attached without a connection; Raise then only logs that a message
    // was not sent.
    if (!client || !client->IsConnected()) return;
    myName = prefs().GetString("name");
    actorNum = client->LocalActorNumber();
    scoreNum = 0;
    // The local player is added first, in all three lists. ReceiveWin reads actors[0] as this
    // device, and the receive loops start at 1 to leave it alone.
    AddUserData(myName);
    AddActorNum(actorNum);
    AddScore(scoreNum);
    SetRow(names, 0, myName);
    SetRow(playerScores, 0, "0");
}

// Counted in real time: a device whose frames stall must not see the race as shorter than the
// one that sent a result.
void OnlineGameManager::Update() {
    if (raceStarted_) raceSeconds_ += time().realDeltaTime;
}

void OnlineGameManager::Raise(std::uint8_t code, const NetPayload& payload, bool toAll) {
    NetClient* client = net();
    // A missing client counts as a failed send. The message is logged and not tried again.
    if (!client || !client->RaiseEvent(code, payload, toAll ? NetTarget::All : NetTarget::Others))
        log().Warning("OnlineGameManager: message " + std::to_string(code) + " not sent");
}

void OnlineGameManager::SendUserData() {
    Raise(UserData, {myName, actorNum, scoreNum}, false);
}

void OnlineGameManager::SendScoresData() {
    Raise(AddScoresData, {actorNum, scoreNum}, false);
}

void OnlineGameManager::SendLengthData(int legnth) {
    // Sent to the sender as well, so the master takes the length through ReceiveMapLength and its
    // checks like the other device.
    Raise(MapLengthData, {legnth}, true);
}

void OnlineGameManager::SendMapNumData(int i) {
    Raise(MapNumData, {i}, false);
}

void OnlineGameManager::SendTimeOverData(int i) {
    Raise(TimeOverData, {i}, true);
}

void OnlineGameManager::SendWinData(int /*i*/) {
    // The hub's argument is unused; the claim is this device's actor number. The winner receives
    // its own message too, so it ends the match through ReceiveWin instead of deciding alone.
    Raise(WinData, {actorNum}, true);
}

void OnlineGameManager::OnEvent(const NetEvent& event) {
    switch (event.code) {
        case UserData:
            return ReceiveUserData(event);
        case AddScoresData:
            return ReceiveScore(event);
        case MapLengthData:
            return ReceiveMapLength(event);
        case MapNumData:
            return ReceiveMapNum(event);
        case TimeOverData:
            return ReceiveTimeOver(event);
        case WinData:
            return ReceiveWin(event);
        default:
            return;
    }
}

void OnlineGameManager::Drop(const NetEvent& event, const std::string& why) {
    log().Warning("OnlineGameManager: message " + std::to_string(event.code) + " from player " +
                  std::to_string(event.sender) + " dropped: " + why);
}

void OnlineGameManager::ReceiveUserData(const NetEvent& event) {
    std::string name;
    std::int32_t actor = 0;
    std::int32_t score = 0;
    if (!PayloadString(event.payload, 0, name) || !PayloadInt(event.payload, 1, actor) ||
        !PayloadInt(event.payload, 2, score))
        return Drop(event, "expected a name, an actor number and a score");
    // The server stamps the sender; a player announces only itself.
    if (actor != event.sender) return Drop(event, "actor number " + std::to_string(actor));
    // A refused score does not drop the message, because the name and actor number are still
    // needed for the roster.
    score = BoundedScore(event, score);
    AddUserData(name);
    AddActorNum(actor);
    AddScore(score);
    // Each entry after the local one takes the newest announcement, and a row is written only
    // where the scene has a text for that index.
    for (std::size_t i = 1; i < userNames.size(); ++i) {
        userNames[i] = name;
        SetRow(names, i, name);
        scores[i] = score;
        SetRow(playerScores, i, " " + std::to_string(score));
    }
}

std::int32_t OnlineGameManager::BoundedScore(const NetEvent& event, std::int32_t score) {
    const std::string why = MatchReferee(engine()).CheckAnnouncedScore(score, trackCoins_);
    if (why.empty()) return score;
    log().Warning("OnlineGameManager: message " + std::to_string(event.code) + " from player " +
                  std::to_string(event.sender) + ": score refused (" + why + "); shown as 0");
    return 0;
}

void OnlineGameManager::ReceiveScore(const NetEvent& event) {
    std::int32_t actor = 0;
    if (!PayloadInt(event.payload, 0, actor)) return Drop(event, "expected an actor number");
    if (actor != event.sender) return Drop(event, "actor number " + std::to_string(actor));
    for (std::size_t i = 1; i < actors.size(); ++i) {
        if (actors[i] != actor) continue;
        // One message stands for one coin, and the total sent with it is not read: a score of 3
        // becomes 4. An actor that is not in the roster changes nothing.
        scores[i] += 1;
        SetRow(playerScores, i, std::to_string(scores[i]));
    }
}

void OnlineGameManager::ReceiveMapLength(const NetEvent& event) {
    std::int32_t length = 0;
    if (!PayloadInt(event.payload, 0, length)) return Drop(event, "expected a track length");
    NetClient* client = net();
    // The sender is compared with the master as known when the message is handled, not when it was
    // sent.
    if (!client || event.sender != client->MasterActorNumber())
        return Drop(event, "only the room's master sets the track length");
    const std::string why = MatchReferee(engine()).CheckTrackLength(length);
    if (!why.empty()) return Drop(event, why);
    if (OEM) OEM->setMapLength.Invoke(length);
}

void OnlineGameManager::ReceiveMapNum(const NetEvent& event) {
    std::int32_t mapNum = 0;
    if (!PayloadInt(event.payload, 0, mapNum)) return Drop(event, "expected a map number");
    NetClient* client = net();
    if (!client || event.sender != client->MasterActorNumber())
        return Drop(event, "only the room's master chooses the map");
    if (OEM) OEM->setMapNum.Invoke(mapNum);
}

void OnlineGameManager::ReceiveTimeOver(const NetEvent& event) {
    NetClient* client = net();
    if (!client || event.sender != client->MasterActorNumber())
        return Drop(event, "only the room's master runs the match timer");
    // Judged by this device's own race clock, so the number in the payload is not read. Time
    // running out is a loss on each device that accepts the message, the master's included.
    const std::string why = MatchReferee(engine()).CheckTimeOver(
        raceSeconds_, OnlineScoreManager::kMatchSeconds, OnlineScoreManager::kTimeOverBelow);
    if (!why.empty()) return Drop(event, "time over refused: " + why);
    Finish(kLost);
}

void OnlineGameManager::ReceiveWin(const NetEvent& event) {
    std::int32_t winner = 0;
    if (!PayloadInt(event.payload, 0, winner)) return Drop(event, "expected the winner");
    if (winner != event.sender) return Drop(event, "winner " + std::to_string(winner));
    const std::string why = MatchReferee(engine()).CheckWin(winner, raceSeconds_);
    if (!why.empty()) return Drop(event, "win refused: " + why);
    // With an empty roster no winner can be recognised as local, and the result is a loss.
    const bool local = !actors.empty() && winner == actors[0];
    Finish(local ? kWon : kLost);
}

void OnlineGameManager::Finish(int result) {
    // The first result stands: a later win or time-over (the other car arriving, or the
    // master's timer running out during the wait) must not rewrite the saves or leave twice.
    if (finished_) {
        log().Info("OnlineGameManager: the match is already over here; result " +
                   std::to_string(result) + " ignored");
        return;
    }
    // Set before the listeners run, so a second result raised from inside finishGame is ignored as
    // well.
    finished_ = true;
    if (OEM) OEM->finishGame.Invoke(result);
    CloseUI();
    StartCoroutine(LeaveRoomCo());
}

void OnlineGameManager::OnDisconnected(const std::string& cause) {
    // Mid-race only; before the start the spawner sends the device back to the menu.
    if (!raceStarted_ || finished_) return;
    log().Warning("OnlineGameManager: connection lost mid-race (" + cause + "); match lost");
    // No room message can settle the match now, so the loss is decided here without the referee.
    // Finish still shows the result and loads the menu after the usual delay.
    Show(connectionLostTxt, true);
    Finish(kLost);
}

void OnlineGameManager::AddUserData(const std::string& other) {
    userNames.push_back(other);
}

void OnlineGameManager::AddActorNum(int num) {
    actors.push_back(num);
}

void OnlineGameManager::AddScore(int num) {
    scores.push_back(num);
}

void OnlineGameManager::DisableLoadingPanel() {
    // Starts the clock that CheckWin and CheckTimeOver are given, and from here on a disconnect
    // counts as a lost match.
    raceStarted_ = true;
    Show(loadingPanel, false);
}

void OnlineGameManager::CloseUI() {
    Show(gameplayUI, false);
}

void OnlineGameManager::FixRotationOfMapObjects() {
    GameObject* found = engine().FindWithTag("Root");
    root = found;
    rootCount = found ? found->transform().childCount() : 0;
    if (!found) return;
    for (int i = 0; i < rootCount; ++i) {
        Transform* child = found->transform().GetChild(i);
        // Only direct children of the "Root" object are looked at. The rotation is set, not added,
        // so repeated calls give the same result.
        if (child && child->gameObject().tag == "Balance")
            child->SetRotation(Quaternion(1, 0, 0, 0));
    }
}

Task OnlineGameManager::LeaveRoomCo() {
    co_await Wait(kLeaveDelay);
    if (NetClient* client = net()) {
        // Scene syncing goes off before this device leaves and loads the menu by itself; the lobby
        // turns it on again in OnConnectedToMaster. The menu is loaded even when there is no
        // client or the room is already gone.
        client->SetAutomaticallySyncScene(false);
        if (client->InRoom()) client->LeaveRoom();
    }
    engine().scenes().LoadScene(kMenuScene);
}

void OnlineGameManager::SetRow(const std::vector<Ref<Text>>& rows, std::size_t index,
                               const std::string& s) {
    // A short list or an unbound text is skipped, so the roster may be longer than the rows on
    // screen.
    if (index < rows.size() && rows[index]) rows[index]->SetText(s);
}

}  // namespace rh
