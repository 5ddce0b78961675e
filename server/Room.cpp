/*
 * Keeps one room's players, master and spawned objects in step as players come and go. Add links a
 * player to the room and gives it an actor number, which Remove later uses to find its objects and
 * to pass on the master role. The room does not own its players: it stores pointers, so each must
 * be removed before it is destroyed.
 */
#include "server/Room.h"

#include <algorithm>

#include "platform/net/NetIds.h"
#include "server/ServerPlayer.h"

namespace rh {

Room::Room(std::string name, int maxPlayers, bool open, bool visible)
    : name_(std::move(name)), maxPlayers_(maxPlayers), open_(open), visible_(visible) {}

bool Room::Joinable() const {
    return open_ && visible_ && !Full();
}

std::vector<std::int32_t> Room::Actors() const {
    std::vector<std::int32_t> actors;
    actors.reserve(players_.size());
    for (const ServerPlayer* p : players_) actors.push_back(p->actor);
    return actors;
}

std::int32_t Room::Add(ServerPlayer* player) {
    // A room holds far fewer players than there are numbers, so a free one is always found; the
    // number that left longest ago comes back first.
    const auto inUse = [this](std::int32_t actor) {
        return std::any_of(players_.begin(), players_.end(),
                           [&](const ServerPlayer* p) { return p->actor == actor; });
    };
    while (inUse(nextActor_)) nextActor_ = nextActor_ % NetIds::kMaxActorNumber + 1;
    player->actor = nextActor_;
    // Moves past the number just given, so one freed soon after is not reused at once; at the
    // maximum, max % max + 1 wraps to 1.
    nextActor_ = nextActor_ % NetIds::kMaxActorNumber + 1;
    player->room = this;
    players_.push_back(player);
    if (players_.size() == 1) master_ = player->actor;
    return player->actor;
}

std::vector<std::int32_t> Room::Remove(ServerPlayer* player, bool& masterChanged) {
    masterChanged = false;
    std::erase(players_, player);
    std::vector<std::int32_t> removed;
    std::erase_if(objects_, [&](const RoomObject& o) {
        if (o.owner != player->actor) return false;
        removed.push_back(o.viewId);
        return true;
    });
    if (player->actor == master_) {
        master_ = 0;
        for (const ServerPlayer* p : players_) {
            if (master_ == 0 || p->actor < master_) master_ = p->actor;
        }
        // Stays false when the last player leaves: there is nobody to take the role.
        masterChanged = master_ != 0;
    }
    // Cleared last, because the steps above still compare against the player's number.
    player->room = nullptr;
    player->actor = 0;
    return removed;
}

// The pointer holds until objects are next added or removed.
const RoomObject* Room::FindObject(std::int32_t viewId) const {
    for (const RoomObject& o : objects_) {
        if (o.viewId == viewId) return &o;
    }
    return nullptr;
}

int Room::ObjectsOwnedBy(std::int32_t actor) const {
    return static_cast<int>(std::count_if(objects_.begin(), objects_.end(),
                                          [&](const RoomObject& o) { return o.owner == actor; }));
}

bool Room::RemoveObject(std::int32_t viewId) {
    return std::erase_if(objects_, [&](const RoomObject& o) { return o.viewId == viewId; }) > 0;
}

}  // namespace rh
