#include "platform/net/NetworkView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "platform/net/INetBody.h"
#include "platform/net/NetClient.h"

namespace rh {

NetClient* NetworkView::client() const {
    return engine().System<NetClient>();
}

void NetworkView::Awake() {
    if (NetClient* c = client()) c->ClaimIdentity(*this);
}

void NetworkView::AssignIdentity(std::int32_t id, std::int32_t spawnedOwner) {
    id_ = id;
    spawnedOwner_ = spawnedOwner;
    if (id_ == 0) return;
    if (NetClient* c = client()) {
        c->RegisterView(*this);
        registered_ = true;
    }
}

void NetworkView::OnDestroy() {
    if (!registered_) return;
    if (NetClient* c = client()) c->UnregisterView(*this);
    registered_ = false;
}

void NetworkView::Start() {
    // A mirror's body goes where the owner's went; simulating it too would fight that. As a
    // kinematic body it still pushes and carries what it meets.
    if (synchronize && !IsMine()) {
        if (INetBody* body = gameObject().GetComponent<INetBody>()) body->SetKinematic(true);
    }
}

void NetworkView::Update() {
    if (updated_) return;
    // Calls that arrived before the object's behaviours had started (and registered their
    // methods) are delivered now, in arrival order.
    updated_ = true;
    std::vector<PendingCall> pending;
    pending.swap(pendingCalls_);
    for (const PendingCall& call : pending) Deliver(call.sender, call.name, call.args);
}

std::int32_t NetworkView::OwnerActor() const {
    if (spawnedOwner_ != 0) return spawnedOwner_;
    const NetClient* c = client();
    return c ? c->MasterActorNumber() : 0;
}

bool NetworkView::IsMine() const {
    const NetClient* c = client();
    if (!c) return true;
    if (spawnedOwner_ != 0) return spawnedOwner_ == c->LocalActorNumber();
    return !c->InRoom() || c->IsMasterClient();
}

void NetworkView::AddRpc(const std::string& name, Behaviour* owner,
                         std::function<bool(const NetPayload&)> call) {
    handlers_[name].push_back({Ref<Behaviour>(owner), std::move(call)});
}

void NetworkView::RegisterRpc(const std::string& name, Behaviour* owner,
                              std::function<void(const NetPayload&)> handler) {
    AddRpc(name, owner, [h = std::move(handler)](const NetPayload& p) {
        h(p);
        return true;
    });
}

void NetworkView::RPC(const std::string& name, NetTarget target, const NetPayload& args) {
    NetClient* c = client();
    if (!c || !c->InRoom()) {
        // Without a room there is nobody else; a call to all still reaches this copy.
        if (target == NetTarget::All) Deliver(0, name, args);
        return;
    }
    if (id_ == 0) {
        log().Warning("remote call '" + name + "' on " + gameObject().name +
                      " not sent: the object has no network id");
        return;
    }
    c->SendRpc(id_, name, target, args);
}

void NetworkView::ReceiveRpc(std::int32_t sender, const std::string& name, const NetPayload& args) {
    if (!updated_ && !handlers_.count(name)) {
        pendingCalls_.push_back({sender, name, args});
        return;
    }
    Deliver(sender, name, args);
}

void NetworkView::Deliver(std::int32_t sender, const std::string& name, const NetPayload& args) {
    int alive = 0;
    if (const auto it = handlers_.find(name); it != handlers_.end()) {
        for (const Handler& h : it->second) {
            if (!h.owner) continue;
            ++alive;
            rpcSender_ = sender;
            if (!h.call(args)) {
                log().Warning("remote call '" + name + "' on " + gameObject().name + ": " +
                              std::to_string(args.size()) + " arguments do not fit the method");
            }
            rpcSender_ = 0;
        }
    }
    if (alive == 0) {
        log().Warning("remote call '" + name + "' on " + gameObject().name + " (view " +
                      std::to_string(id_) + "): no method of that name");
    }
}

bool NetworkView::Sample(double localNow, NetState& out) {
    NetState s;
    s.time = static_cast<std::int32_t>(std::llround(localNow * 1000.0));
    s.position = transform().position();
    s.rotation = transform().rotation();
    if (const INetBody* body = gameObject().GetComponent<INetBody>()) {
        s.velocity = body->velocity();
        s.angularVelocity = body->angularVelocity();
    } else if (lastSampleTime_ >= 0.0 && localNow > lastSampleTime_) {
        // Without a body the velocity is the motion since the last sample.
        s.velocity =
            (s.position - shown_.position) / static_cast<float>(localNow - lastSampleTime_);
    }
    const bool still = lastSampleTime_ >= 0.0 && s.position == shown_.position &&
                       s.rotation == shown_.rotation && s.velocity == shown_.velocity &&
                       s.angularVelocity == shown_.angularVelocity;
    lastSampleTime_ = localNow;
    shown_ = s;
    // Something at rest (a coin, a parked car) is sent once when it stops, then only now and
    // then, so a room full of scenery costs next to nothing.
    if (still && localNow - lastSendTime_ < kRestInterval) return false;
    lastSendTime_ = localNow;
    out = s;
    return true;
}

void NetworkView::ReceiveState(const NetState& state, double localNow) {
    const double remote = state.time / 1000.0;
    if (!snapshots_.empty() && remote <= snapshots_.back().remoteTime) return;  // stale
    // The smallest arrival delay seen stands for the clock offset; it may creep up slowly so a
    // clock that drifts (or one early outlier) does not pin it forever.
    const double offset = localNow - remote;
    clockOffset_ = haveOffset_ ? std::min(offset, clockOffset_ + 0.002) : offset;
    haveOffset_ = true;
    snapshots_.push_back({remote, state});
    while (snapshots_.size() > 32) snapshots_.pop_front();
}

void NetworkView::Follow(double localNow) {
    if (snapshots_.empty()) return;
    const double target = localNow - clockOffset_ - kInterpolationDelay;
    while (snapshots_.size() > 2 && snapshots_[1].remoteTime <= target) snapshots_.pop_front();
    const Snapshot& a = snapshots_.front();
    NetState s = a.state;
    if (snapshots_.size() >= 2 && target > a.remoteTime) {
        const Snapshot& b = snapshots_[1];
        const double span = b.remoteTime - a.remoteTime;
        const float t = static_cast<float>(std::clamp((target - a.remoteTime) / span, 0.0, 1.0));
        s.position = glm::mix(a.state.position, b.state.position, t);
        s.rotation = glm::slerp(a.state.rotation, b.state.rotation, t);
        s.velocity = glm::mix(a.state.velocity, b.state.velocity, t);
        s.angularVelocity = glm::mix(a.state.angularVelocity, b.state.angularVelocity, t);
        if (target > b.remoteTime) {
            // Past the newest sample: carry on along its velocity for a short while.
            const float ahead =
                static_cast<float>(std::min(target - b.remoteTime, kMaxExtrapolation));
            s = b.state;
            s.position += b.state.velocity * ahead;
        }
    } else if (target > a.remoteTime) {
        const float ahead = static_cast<float>(std::min(target - a.remoteTime, kMaxExtrapolation));
        s.position += a.state.velocity * ahead;
    }
    shown_ = s;
    INetBody* body = gameObject().GetComponent<INetBody>();
    if (body && body->isKinematic()) {
        // Moved by the physics step, so what it touches on the way is pushed, not overlapped.
        body->MovePosition(s.position);
        body->MoveRotation(s.rotation);
    } else {
        transform().SetPositionAndRotation(s.position, s.rotation);
    }
}

}  // namespace rh
