#pragma once

#include "platform/core/Behaviour.h"
#include "platform/net/INetCallbacks.h"

namespace rh {

class NetClient;
class NetworkView;

// A behaviour that takes network callbacks while it is enabled, and reaches its object's
// network view. Subclasses that override OnEnable or OnDisable call these versions too.
class NetBehaviour : public Behaviour, public INetCallbacks {
public:
    void OnEnable() override;
    void OnDisable() override;

    // The network client of this engine, or null when the engine runs without one.
    NetClient* net() const;
    // The network view on this object, or null.
    NetworkView* networkView() const;
    // True when this device controls the object (also with no network); false without a view.
    bool IsMine() const;

private:
    mutable bool warnedNoView_ = false;
};

}  // namespace rh
