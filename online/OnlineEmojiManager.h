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

    void Start() override;
    bool WantsUpdate() const override { return false; }

    void FinishGameEmoji(int i);
};

}  // namespace rh
