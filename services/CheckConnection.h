#pragma once

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class GameObject;

// Shows the connection panel while the device has no network at all.
class CheckConnection : public Behaviour {
public:
    Ref<GameObject> connectionPanel;

    static void Fields(FieldBinder<CheckConnection>& f) {
        f("connectionPanel", &CheckConnection::connectionPanel);
    }

    void Update() override;
};

}  // namespace rh
