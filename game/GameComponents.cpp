#include "game/GameComponents.h"

#include "game/EmojiManager.h"
#include "game/GameManager.h"
#include "game/LevelManager.h"
#include "game/MainMenu.h"
#include "game/Root.h"
#include "game/ScoreManager.h"
#include "game/SettingsMenu.h"
#include "game/SoundManager.h"
#include "platform/assets/ComponentRegistry.h"

namespace rh {

void RegisterGameComponents(ComponentRegistry& registry) {
    // Level session, score and feedback.
    registry.Register<GameManager>("GameManager");
    registry.Register<ScoreManager>("ScoreManager");
    registry.Register<EmojiManager>("EmojiManager");
    registry.Register<SoundManager>("SoundManager");
    registry.Register<LevelManager>("LevelManager");
    registry.Register<Root>("Root");
    // Main menu.
    registry.Register<MainMenu>("MainMenu");
    // Settings, from the menu and the pause panel.
    registry.Register<SettingsMenu>("SettingsMenu");
}

}  // namespace rh
