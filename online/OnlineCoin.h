#pragma once

#include "online/IOthersOnline.h"
#include "platform/net/NetBehaviour.h"

namespace rh {

// A coin of the match track: taken by one player, it goes on every device.
class OnlineCoin : public NetBehaviour, public IOthersOnline {
public:
    void Awake() override;
    bool WantsUpdate() const override { return false; }

    void DoOthers() override;
    void DestroyCoin();
};

}  // namespace rh
