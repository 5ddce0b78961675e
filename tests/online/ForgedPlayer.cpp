/*
 * Sends match messages straight through the device's own NetClient, or a coin's NetworkView, so
 * that the receivers alone decide whether to believe them. The device must be in the room first,
 * since its actor number goes into some of the messages.
 */
#include "tests/online/ForgedPlayer.h"

#include "online/OnlineGameManager.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"

namespace rh::onlinetest {
namespace {

NetClient& Net(Device& d) {
    return *d.engine->System<NetClient>();
}

}  // namespace

std::int32_t ForgedPlayer::actor() const {
    return Net(device_).LocalActorNumber();
}

void ForgedPlayer::ClaimWin() {
    Net(device_).RaiseEvent(OnlineGameManager::WinData, {actor()}, NetTarget::All);
}

void ForgedPlayer::ClaimTimeOver() {
    Net(device_).RaiseEvent(OnlineGameManager::TimeOverData, {2}, NetTarget::All);
}

void ForgedPlayer::SendTrackLength(std::int32_t length) {
    Net(device_).RaiseEvent(OnlineGameManager::MapLengthData, {length}, NetTarget::All);
}

void ForgedPlayer::Announce(const std::string& name, std::int32_t score) {
    Net(device_).RaiseEvent(OnlineGameManager::UserData, {name, actor(), score}, NetTarget::Others);
}

void ForgedPlayer::TakeCoin(const std::string& coin) {
    GameObject* go = device_.engine->Find(coin);
    NetworkView* view = go ? go->GetComponent<NetworkView>() : nullptr;
    // Covers a missing object and one without a view. A failed assertion leaves only this method,
    // so the calling test runs on.
    ASSERT_TRUE(view) << coin << " is not a networked object here";
    view->RPC("DestroyCoin", NetTarget::Others);
}

}  // namespace rh::onlinetest
