#pragma once

#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class OnlineEventManager;
class Template;

// Greets the end of a match with one animated emoji, drawn from the win or the lose set.
class OnlineEmojiManager : public Behaviour {
public:
    std::vector<const Template*> win;
    std::vector<const Template*> lose;
    Ref<OnlineEventManager> OEM;

    static constexpr float kEmojiScale = 0.5f;

    void Start() override;
    bool WantsUpdate() const override { return false; }

    void FinishGameEmoji(int i);

private:
    void SpawnOneOf(const std::vector<const Template*>& set, const char* folder);
};

}  // namespace rh
