#pragma once
#include <string>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class GameManager;
class Template;

// Greets the end of a level with one animated emoji, drawn from the win or the lose set.
class EmojiManager : public Behaviour {
public:
    std::vector<const Template*> win;
    std::vector<const Template*> lose;
    Ref<GameManager> gameManager;

    static constexpr float kEmojiScale = 0.5f;

    void Start() override;
    bool WantsUpdate() const override { return false; }

    // One copy of a random entry of `set`, a child of `at` at half size; `who` names the
    // component in the log line of an empty set.
    static void SpawnOneOf(Behaviour& at, const std::string& who,
                           const std::vector<const Template*>& set, const char* folder);

private:
    void WinEmoji();
    void LoseEmoji();
};

}  // namespace rh
