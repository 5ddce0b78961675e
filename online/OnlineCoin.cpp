/*
 * Removes a taken coin from the match on each device. The device whose car took it calls DoOthers,
 * which sends "DestroyCoin" to the others and destroys the local copy at once. A receiver first
 * has MatchReferee compare the sender's car with its own copy of the coin.
 */
#include "online/OnlineCoin.h"

#include "online/MatchReferee.h"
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

// Another device says its car took this coin; it goes here only if that car is at the coin.
void OnlineCoin::DestroyCoin() {
    const NetworkView* view = networkView();
    // With no view or a sender of 0 there is no car to check, so the coin goes without the
    // referee.
    const std::int32_t taker = view ? view->RpcSender() : 0;
    if (taker != 0) {
        const std::string why =
            MatchReferee(engine()).CheckCoinTaken(taker, gameObject().transform().position());
        if (!why.empty()) {
            log().Warning("DestroyCoin on " + gameObject().name + " from player " +
                          std::to_string(taker) + " refused: " + why);
            return;
        }
    }
    engine().Destroy(&gameObject());
}

}  // namespace rh
