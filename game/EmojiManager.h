#pragma once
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

private:
    void WinEmoji();
    void LoseEmoji();
    void SpawnOneOf(const std::vector<const Template*>& set, const char* folder);
};

}  // namespace rh
