/*
 * Removes a coin on each device: DoOthers sends "DestroyCoin" to the others and then destroys the
 * local copy itself, because that target leaves the sender out.
 */
#include "online/OnlineCoin.h"

#include "platform/core/Engine.h"
#include "platform/net/NetworkView.h"

namespace rh {

void OnlineCoin::Awake() {
    if (NetworkView* view = networkView())
        view->RegisterRpc("DestroyCoin", this, &OnlineCoin::DestroyCoin);
    else
        log().Error("OnlineCoin on " + gameObject().name + ": no NetworkView");
}

void OnlineCoin::DoOthers() {
    if (NetworkView* view = networkView()) view->RPC("DestroyCoin", NetTarget::Others);
    engine().Destroy(&gameObject());
}

void OnlineCoin::DestroyCoin() {
    engine().Destroy(&gameObject());
}

}  // namespace rh
