/*
 * Takes the scene from loading to the start signal in two coroutines. CheckingCo settles the map
 * number and calls SpawnPlayer, which creates the local car, announces it and starts StartGameCo;
 * that one waits for the second car and fires startGame. The flag isMapSent releases the first
 * wait, while isStarted ends the period in which a departure or a lost connection sends the player
 * back to the menu.
 */
#include "online/OnlineSpawnManager.h"

#include "online/OnlineEventManager.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace rh {

void OnlineSpawnManager::Fields(FieldBinder<OnlineSpawnManager>& f) {
    f("pos", &OnlineSpawnManager::pos);
    f("loadingTxt", &OnlineSpawnManager::loadingTxt);
    f("goSfx", &OnlineSpawnManager::goSfx);
}

void OnlineSpawnManager::Start() {
    // Both flags are reset before the listener is added and the coroutine starts, so a map number
    // that arrives early is not forgotten.
    isMapSent = false;
    isStarted = false;
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    if (OEM)
        OEM->setMapNum.AddListener(this, &OnlineSpawnManager::SetMapNum);
    else
        log().Error("OnlineSpawnManager: no OnlineEventManager in the scene");
    NetClient* client = net();
    playersNum = client ? client->RoomPlayerCount() : 0;
    StartCoroutine(CheckingCo());
    maps = engine().assets().LoadAll<Template>("Online Maps");
}

void OnlineSpawnManager::SetMapNum(int i) {
    mapNum = i;
    isMapSent = true;
}

bool OnlineSpawnManager::IsMaster() const {
    NetClient* client = net();
    return client && client->IsMasterClient();
}

void OnlineSpawnManager::Status(const std::string& s) {
    if (loadingTxt) loadingTxt->SetText(s);
}

Task OnlineSpawnManager::CheckingCo() {
    Status("Loading...");
    co_await Wait(kLoadingSeconds);

    Status("Spawning Map...");
    if (IsMaster()) {
        mapNum = engine().random().Range(0, kMapCount);
        if (OEM) OEM->getMapNum.Invoke(mapNum);
        // The master sets the flag itself, so its own wait below does not depend on SetMapNum
        // being called.
        isMapSent = true;
    }

    NetClient* client = net();
    // The room is counted again because players may have come or gone during the loading wait.
    // Alone in the room, there is nobody to wait for and the loop is skipped.
    playersNum = client ? client->RoomPlayerCount() : 0;
    if (playersNum >= 2) {
        while (!isMapSent) co_await NextFrame();
    }
    co_await Wait(kStepSeconds);

    Status("Send Info To Other Player...");
    co_await Wait(kStepSeconds);

    Status("Spawning Brimvale...");
    client = net();
    if (!client || !client->IsConnected()) co_return;
    // The master takes start place 0 and the other player place 1, so pos needs two entries for a
    // match of two.
    SpawnPlayer(IsMaster() ? 0 : 1);
}

void OnlineSpawnManager::SpawnPlayer(int posNum) {
    // CarPath adds one to the saved index: 0 gives "Cars/Online/1".
    const std::string path = CarPath(engine().System<PlayerPrefs>()->GetInt("Car"));
    if (posNum < 0 || posNum >= static_cast<int>(pos.size()) || !pos[posNum]) {
        log().Error("OnlineSpawnManager: no start place " + std::to_string(posNum));
        return BackToMenu();
    }
    NetClient* client = net();
    GameObject* car =
        client ? client->Instantiate(path, pos[posNum]->position(), Quaternion(1, 0, 0, 0))
               : nullptr;
    if (!car) {
        // Without a car the race can never start here: better the menu than a stuck scene.
        log().Error("OnlineSpawnManager: could not spawn the car \"" + path + "\"");
        return BackToMenu();
    }
    // The car is announced before StartGameCo can fire startGame, so listeners know the player's
    // transform by then.
    if (OEM) {
        OEM->SendUserDataEvent.Invoke();
        OEM->setPlayer.Invoke(&car->transform());
    }
    StartCoroutine(StartGameCo());
}

Task OnlineSpawnManager::StartGameCo() {
    Status("Ready?");
    FindPlayers();
    NetClient* client = net();
    playersNum = client ? client->RoomPlayerCount() : 0;
    // The room count says whether a second car is due; the tag search says whether it exists here
    // yet. If the other player leaves during the wait, OnPlayerLeftRoom takes this device to the
    // menu.
    if (playersNum >= 2) {
        while (players.size() < 2) {
            FindPlayers();
            co_await NextFrame();
        }
    }
    if (OEM) OEM->startGame.Invoke();
    isStarted = true;
    if (goSfx) goSfx->Play();
}

void OnlineSpawnManager::FindPlayers() {
    // Cleared on each search, or repeated calls would count the same car twice and end the wait
    // too early.
    players.clear();
    for (GameObject* car : engine().FindGameObjectsWithTag("Player")) players.emplace_back(car);
}

void OnlineSpawnManager::OnPlayerLeftRoom(std::int32_t actor) {
    if (isStarted) return;
    log().Info("OnlineSpawnManager: player " + std::to_string(actor) +
               " left before the start; back to the menu");
    BackToMenu();
}

void OnlineSpawnManager::OnDisconnected(const std::string& cause) {
    // The loading steps cannot finish without the service; do not leave the player waiting.
    if (isStarted) return;
    log().Warning("OnlineSpawnManager: connection lost before the start (" + cause +
                  "); back to the menu");
    Status("Connection lost");
    BackToMenu();
}

void OnlineSpawnManager::BackToMenu() {
    // Several failures can lead here, such as a departure followed by a disconnect; only the first
    // one leaves the room and loads the menu.
    if (leaving_) return;
    leaving_ = true;
    if (NetClient* client = net()) {
        client->SetAutomaticallySyncScene(false);
        if (client->InRoom()) client->LeaveRoom();
    }
    engine().scenes().LoadScene(kMenuScene);
}

}  // namespace rh
