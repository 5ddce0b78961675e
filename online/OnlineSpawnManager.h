#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Ref.h"
#include "platform/net/NetBehaviour.h"

namespace rh {

class AudioSource;
class OnlineEventManager;
class Template;
class Text;

// The first seconds of the match: shows the loading steps, lets the master choose the map
// number, spawns the local car at its start place and starts the race once both cars exist.
class OnlineSpawnManager : public NetBehaviour {
public:
    std::vector<Ref<Transform>> pos;
    Ref<Text> loadingTxt;
    Ref<AudioSource> goSfx;
    int playersNum = 0;
    Ref<OnlineEventManager> OEM;
    int mapNum = 0;
    std::vector<const Template*> maps;
    std::vector<Ref<GameObject>> players;
    bool isMapSent = false;
    bool isStarted = false;

    static constexpr int kMenuScene = 0;
    static constexpr int kMapCount = 10;
    static constexpr float kLoadingSeconds = 5.0f;
    static constexpr float kStepSeconds = 1.0f;

    static void Fields(FieldBinder<OnlineSpawnManager>& f);

    void Start() override;
    bool WantsUpdate() const override { return false; }

    void SetMapNum(int i);
    void SpawnPlayer(int posNum);
    void OnPlayerLeftRoom(std::int32_t actor) override;
    void OnDisconnected(const std::string& cause) override;

    Task CheckingCo();
    Task StartGameCo();

    // The car template for a saved car index.
    static std::string CarPath(int car) { return "Cars/Online/" + std::to_string(car + 1); }

private:
    void Status(const std::string& s);
    void FindPlayers();
    void BackToMenu();
    bool IsMaster() const;

    bool leaving_ = false;
};

}  // namespace rh
