/*
 * Registers a behaviour with the engine's NetClient while it is enabled, and answers ownership
 * through the NetworkView on the same object. When the engine has no client, enabling and
 * disabling leave out the registration.
 */
#include "platform/net/NetBehaviour.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"

namespace rh {

void NetBehaviour::OnEnable() {
    if (NetClient* client = net()) client->AddCallbackTarget(this);
}

void NetBehaviour::OnDisable() {
    if (NetClient* client = net()) client->RemoveCallbackTarget(this);
}

NetClient* NetBehaviour::net() const {
    return engine().System<NetClient>();
}

NetworkView* NetBehaviour::networkView() const {
    return gameObject().GetComponent<NetworkView>();
}

bool NetBehaviour::IsMine() const {
    const NetworkView* view = networkView();
    if (view) return view->IsMine();
    // Nothing without a view belongs to anyone on the network; say so once per behaviour.
    if (!warnedNoView_) {
        // The flag is mutable so that this const query can remember it has warned.
        warnedNoView_ = true;
        log().Warning(gameObject().name + ": IsMine asked without a NetworkView; answering false");
    }
    return false;
}

}  // namespace rh
