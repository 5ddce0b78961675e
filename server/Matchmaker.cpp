/*
 * Matches searchers to listed rooms and times how long a room may wait for its match. Room events
 * stamp times into the Room itself, Check turns those stamps into a verdict without acting on it,
 * and Strike feeds the decaying counts that Pick ranks by. The list holds plain pointers and each
 * listed room stores its own slot, so a room must be unlisted before it is destroyed.
 */
#include "server/Matchmaker.h"

#include <cmath>

#include "server/AddressUse.h"
#include "server/Room.h"
#include "server/ServerPlayer.h"

namespace rh {
namespace {

constexpr double kStrikeHalfLifeMs = 600000.0;

// Falls back to the creator's address when no player holds the master's actor number, as in an
// empty room.
std::uint32_t MasterAddress(const Room& room) {
    for (const ServerPlayer* p : room.players())
        if (p->actor == room.master()) return p->address;
    return room.creatorAddress;
}

}  // namespace

void Matchmaker::List(Room& room) {
    if (room.joinableIndex >= 0) return;
    room.joinableIndex = static_cast<int>(listed_.size());
    listed_.push_back(&room);
}

void Matchmaker::Unlist(Room& room) {
    if (room.joinableIndex < 0) return;
    Room* last = listed_.back();
    // The last room fills the gap, so removal needs no shifting. When the room is itself the last,
    // this writes its own slot back, which is why its index is set to -1 only at the end.
    listed_[room.joinableIndex] = last;
    last->joinableIndex = room.joinableIndex;
    listed_.pop_back();
    room.joinableIndex = -1;
}

Room* Matchmaker::Pick(std::uint64_t now) {
    Room* best = nullptr;
    long bestStrikes = 0;
    for (Room* room : listed_) {
        // Whole strikes rank; what is left of an old one after decay counts as none.
        const long strikes = std::lround(Strikes(MasterAddress(*room), now));
        if (!best || strikes < bestStrikes ||
            (strikes == bestStrikes && room->openSinceMs < best->openSinceMs)) {
            best = room;
            bestStrikes = strikes;
        }
    }
    return best;
}

void Matchmaker::Created(Room& room, std::uint64_t now) {
    room.createdAtMs = now;
    room.aloneSinceMs = now;
}

void Matchmaker::Joined(Room& room, std::uint64_t now) {
    if (room.started) return;
    if (room.playerCount() == 1) room.aloneSinceMs = now;
    if (room.Full() && room.filledAtMs == 0) room.filledAtMs = now;
}

void Matchmaker::Left(Room& room, std::uint64_t now) {
    if (room.started) return;
    // A full room that loses a player stops its start clock; filling up again begins a new one.
    room.filledAtMs = room.Full() ? room.filledAtMs : 0;
    if (room.playerCount() == 1) room.aloneSinceMs = now;
}

bool Matchmaker::ClosedByMaster(Room& room) {
    // Closing a full room is the lobby's start; closing it alone is its way of leaving.
    if (room.started || !room.Full()) return false;
    room.started = true;
    room.filledAtMs = 0;
    return true;
}

bool Matchmaker::SceneLoaded(Room& room) {
    if (room.started || room.playerCount() < 2) return false;
    room.started = true;
    room.filledAtMs = 0;
    return true;
}

Matchmaker::Verdict Matchmaker::Check(const Room& room, std::uint64_t now) const {
    // Tested before the started flag, so a running match expires too.
    if (now - room.createdAtMs >= static_cast<std::uint64_t>(limits_.lifetimeMs))
        return Verdict::Expired;
    if (room.started) return Verdict::Keep;
    if (room.filledAtMs != 0 &&
        now - room.filledAtMs >= static_cast<std::uint64_t>(limits_.startLimitMs))
        return Verdict::StartMissed;
    if (room.playerCount() == 1 &&
        now - room.aloneSinceMs >= static_cast<std::uint64_t>(limits_.waitLimitMs))
        return Verdict::WaitedTooLong;
    return Verdict::Keep;
}

double Matchmaker::Decayed(const Record& r, std::uint64_t now) const {
    // A time before the record's counts as age zero, since the unsigned difference would wrap.
    const double age = now > r.atMs ? static_cast<double>(now - r.atMs) : 0.0;
    return r.strikes * std::exp2(-age / kStrikeHalfLifeMs);
}

void Matchmaker::Strike(std::uint32_t address, std::uint64_t now) {
    Record& r = strikes_[RangeOf(address)];
    // The old count is decayed to now before atMs moves: one strike ten minutes old becomes 0.5 +
    // 1 = 1.5.
    r.strikes = Decayed(r, now) + 1.0;
    r.atMs = now;
}

double Matchmaker::Strikes(std::uint32_t address, std::uint64_t now) const {
    const auto it = strikes_.find(RangeOf(address));
    return it == strikes_.end() ? 0.0 : Decayed(it->second, now);
}

void Matchmaker::ForgetOldStrikes(std::uint64_t now) {
    std::erase_if(strikes_, [&](const auto& entry) { return Decayed(entry.second, now) < 0.01; });
}

}  // namespace rh
