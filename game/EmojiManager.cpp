/*
 * Puts one random emoji under this object when a level is won or lost. Start hooks both events and
 * loads both template sets, and each handler passes its own set to the static SpawnOneOf, which
 * works on whichever behaviour it is given.
 */
#include "game/EmojiManager.h"

#include "game/GameManager.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"

namespace rh {

void EmojiManager::Start() {
    gameManager = engine().FindObjectOfType<GameManager>();
    if (gameManager) {
        gameManager->WinEvnet.AddListener(this, &EmojiManager::WinEmoji);
        gameManager->LoseEvent.AddListener(this, &EmojiManager::LoseEmoji);
    } else {
        log().Error("EmojiManager: no GameManager in the scene");
    }
    win = engine().assets().LoadAll<Template>("Emojis/Win");
    lose = engine().assets().LoadAll<Template>("Emojis/Lose");
}

void EmojiManager::WinEmoji() {
    SpawnOneOf(*this, "EmojiManager", win, "Emojis/Win");
}

void EmojiManager::LoseEmoji() {
    SpawnOneOf(*this, "EmojiManager", lose, "Emojis/Lose");
}

void EmojiManager::SpawnOneOf(Behaviour& at, const std::string& who,
                              const std::vector<const Template*>& set, const char* folder) {
    if (set.empty()) {
        at.log().Error(who + ": no emoji templates under \"" + folder + "\"");
        return;
    }
    Engine& engine = at.engine();
    // The value indexes set directly, so Range must exclude its upper bound; the empty check above
    // keeps the interval from being 0 to 0.
    const int i = engine.random().Range(0, static_cast<int>(set.size()));
    GameObject* copy = engine.Instantiate(*set[static_cast<size_t>(i)], &at.transform());
    if (copy) copy->transform().SetLocalScale(Vector3(kEmojiScale));
}

}  // namespace rh
