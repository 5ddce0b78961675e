#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace rh {

class Room;

// Who waits for whom. Keeps the rooms a searcher may be put in, picks the one a searcher gets,
// and watches the deadlines that keep a room from holding players without a match: a master
// must start a full room within the start limit (or its /24 gets a strike and the room is
// closed), a room waits alone at most the wait limit (its master is then asked to search
// again, which costs it nothing), and no room lives past its lifetime.
class Matchmaker {
public:
    struct Limits {
        int startLimitMs = 5000;
        int waitLimitMs = 30000;
        int lifetimeMs = 900000;
    };
    enum class Verdict { Keep, StartMissed, WaitedTooLong, Expired };

    explicit Matchmaker(Limits limits) : limits_(limits) {}
    const Limits& limits() const { return limits_; }

    // The rooms open to searchers.
    void List(Room& room);
    void Unlist(Room& room);
    const std::vector<Room*>& listed() const { return listed_; }

    // The room a searcher gets: among the listed ones, those whose master's /24 has the fewest
    // strikes first, the one that has waited longest among them. Null when none is listed.
    Room* Pick(std::uint64_t now);

    // Room events, as they change what the room owes its players. Each returns true when the
    // room has just started.
    void Created(Room& room, std::uint64_t now);
    void Joined(Room& room, std::uint64_t now);
    void Left(Room& room, std::uint64_t now);
    bool ClosedByMaster(Room& room);
    bool SceneLoaded(Room& room);

    Verdict Check(const Room& room, std::uint64_t now) const;

    // A failed start, held against the range of the master's address; strikes halve every
    // ten minutes.
    void Strike(std::uint32_t address, std::uint64_t now);
    double Strikes(std::uint32_t address, std::uint64_t now) const;
    void ForgetOldStrikes(std::uint64_t now);

private:
    struct Record {
        double strikes = 0.0;
        std::uint64_t atMs = 0;
    };
    double Decayed(const Record& r, std::uint64_t now) const;

    Limits limits_;
    std::vector<Room*> listed_;
    std::unordered_map<std::uint32_t, Record> strikes_;  // by /24
};

}  // namespace rh
