/*
 * Loads the win and lose emoji sets at scene start and waits for the hub's finishGame event, whose
 * result number picks the set to spawn from.
 */
#include "online/OnlineEmojiManager.h"

#include "game/EmojiManager.h"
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

// The numbers are OnlineGameManager's results: 1 is kWon, 2 is kLost. Another value spawns
// nothing.
void OnlineEmojiManager::FinishGameEmoji(int i) {
    if (i == 2) EmojiManager::SpawnOneOf(*this, "OnlineEmojiManager", lose, "Emojis/Lose");
    if (i == 1) EmojiManager::SpawnOneOf(*this, "OnlineEmojiManager", win, "Emojis/Win");
}

}  // namespace rh
