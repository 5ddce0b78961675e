#include "online/OnlineEmojiManager.h"

#include "online/OnlineEventManager.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"

namespace rh {

void OnlineEmojiManager::Start() {
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    if (OEM)
        OEM->finishGame.AddListener(this, &OnlineEmojiManager::FinishGameEmoji);
    else
        log().Error("OnlineEmojiManager: no OnlineEventManager in the scene");
    win = engine().assets().LoadAll<Template>("Emojis/Win");
    lose = engine().assets().LoadAll<Template>("Emojis/Lose");
}

void OnlineEmojiManager::FinishGameEmoji(int i) {
    if (i == 2) SpawnOneOf(lose, "Emojis/Lose");
    if (i == 1) SpawnOneOf(win, "Emojis/Win");
}

void OnlineEmojiManager::SpawnOneOf(const std::vector<const Template*>& set, const char* folder) {
    if (set.empty()) {
        log().Error(std::string("OnlineEmojiManager: no emoji templates under \"") + folder + "\"");
        return;
    }
    const int i = engine().random().Range(0, static_cast<int>(set.size()));
    GameObject* copy = engine().Instantiate(*set[static_cast<size_t>(i)], &transform());
    if (copy) copy->transform().SetLocalScale(Vector3(kEmojiScale));
}

}  // namespace rh
