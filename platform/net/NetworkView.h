#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"
#include "platform/net/NetPayload.h"
#include "platform/net/NetState.h"
#include "platform/net/NetTarget.h"

namespace rh {

class NetClient;

// Gives an object an identity on every device of a room: its owner, remote calls by name, and
// (when `synchronize` is on) the owner's motion sent 20 times a second and followed, smoothly
// interpolated, by the mirrors on the other devices. Motion is the transform and, when the object
// has a Rigidbody, its velocities; a mirror's body turns kinematic and is moved by physics.
//
// Objects spawned through NetClient::Instantiate get their id and owner from the spawn. Objects
// placed in a scene take `viewId` from the scene file, or when it is 0 a number in creation
// order (the same on every device that loads the same scene); the room's master owns them.
class NetworkView : public Behaviour {
public:
    int viewId = 0;
    bool synchronize = true;

    static void Fields(FieldBinder<NetworkView>& f) {
        f("viewId", &NetworkView::viewId);
        f("synchronize", &NetworkView::synchronize);
    }

    // First among its batch, so the identity is known in every other component's Awake.
    int ExecutionOrder() const override { return -10000; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    std::int32_t ViewId() const { return id_; }
    // The owning actor; for scene objects the current master (0 outside a room).
    std::int32_t OwnerActor() const;
    bool IsMine() const;
    bool IsSceneView() const { return spawnedOwner_ == 0; }
    // Who made the remote call being handled right now.
    std::int32_t RpcSender() const { return rpcSender_; }

    // Makes `method` of `owner` (a behaviour of this object) callable by name. Arguments are
    // ints and strings, matched in number and type against each call's payload.
    template <class C, class... A>
    void RegisterRpc(const std::string& name, C* owner, void (C::*method)(A...)) {
        AddRpc(name, owner, [owner, method](const NetPayload& p) {
            return CallWith(p, owner, method, std::index_sequence_for<A...>{});
        });
    }
    // A handler that reads the payload itself.
    void RegisterRpc(const std::string& name, Behaviour* owner,
                     std::function<void(const NetPayload&)> handler);

    // Runs `name` on the copies of this object on the target devices.
    void RPC(const std::string& name, NetTarget target, const NetPayload& args = {});

    // Current motion as the mirrors see it (interpolated), or as the owner last sent it.
    const NetState& lastState() const { return shown_; }

    // Used by NetClient.
    void AssignIdentity(std::int32_t id, std::int32_t spawnedOwner);
    void ReceiveRpc(std::int32_t sender, const std::string& name, const NetPayload& args);
    void ReceiveState(const NetState& state, double localNow);
    // The owner's motion now; false when it is at rest and was sent recently.
    bool Sample(double localNow, NetState& out);
    void Follow(double localNow);

    static constexpr double kSendInterval = 1.0 / 20.0;
    static constexpr double kInterpolationDelay = 0.1;  // two sends: a lost one is bridged
    static constexpr double kMaxExtrapolation = 0.25;
    static constexpr double kRestInterval = 1.0;

private:
    template <class T>
    struct Arg;

    template <class C, class... A, std::size_t... I>
    static bool CallWith(const NetPayload& p, C* owner, void (C::*method)(A...),
                         std::index_sequence<I...>) {
        if (p.size() != sizeof...(A)) return false;
        std::tuple<std::decay_t<A>...> args;
        if (!(Arg<std::decay_t<A>>::Read(p, I, std::get<I>(args)) && ...)) return false;
        (owner->*method)(std::get<I>(args)...);
        return true;
    }

    struct Handler {
        Ref<Behaviour> owner;
        std::function<bool(const NetPayload&)> call;
    };
    struct PendingCall {
        std::int32_t sender;
        std::string name;
        NetPayload args;
    };
    struct Snapshot {
        double remoteTime;
        NetState state;
    };

    void AddRpc(const std::string& name, Behaviour* owner,
                std::function<bool(const NetPayload&)> call);
    void Deliver(std::int32_t sender, const std::string& name, const NetPayload& args);
    NetClient* client() const;

    std::int32_t id_ = 0;
    std::int32_t spawnedOwner_ = 0;  // 0 for scene objects
    bool registered_ = false;
    bool updated_ = false;
    std::int32_t rpcSender_ = 0;
    std::map<std::string, std::vector<Handler>> handlers_;
    std::vector<PendingCall> pendingCalls_;
    std::deque<Snapshot> snapshots_;
    double clockOffset_ = 0.0;
    bool haveOffset_ = false;
    NetState shown_;
    double lastSampleTime_ = -1.0;
    double lastSendTime_ = -1.0e9;
};

template <>
struct NetworkView::Arg<int> {
    static bool Read(const NetPayload& p, std::size_t i, int& out) { return PayloadInt(p, i, out); }
};
template <>
struct NetworkView::Arg<std::string> {
    static bool Read(const NetPayload& p, std::size_t i, std::string& out) {
        return PayloadString(p, i, out);
    }
};

}  // namespace rh
