#pragma once

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

namespace rh {

struct ServerPlayer;

// A networked object of a room, kept so late joiners can be told about it.
struct RoomObject {
    std::int32_t owner = 0;
    std::int32_t viewId = 0;
    std::string path;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// A room: its players in join order, the master, flags and the objects spawned in it.
class Room {
public:
    Room(std::string name, int maxPlayers, bool open, bool visible);

    const std::string& name() const { return name_; }
    int maxPlayers() const { return maxPlayers_; }
    bool open() const { return open_; }
    bool visible() const { return visible_; }
    void SetOpen(bool open) { open_ = open; }
    void SetVisible(bool visible) { visible_ = visible; }
    std::int32_t master() const { return master_; }
    std::int32_t sceneIndex() const { return sceneIndex_; }
    void SetSceneIndex(std::int32_t index) { sceneIndex_ = index; }

    const std::vector<ServerPlayer*>& players() const { return players_; }
    int playerCount() const { return static_cast<int>(players_.size()); }
    bool Full() const { return playerCount() >= maxPlayers_; }
    bool Joinable() const;  // open, visible, not full
    std::vector<std::int32_t> Actors() const;

    // Gives the player the next actor number not in use, counting up and starting again at 1
    // after the last one view ids can carry; the first player becomes master.
    std::int32_t Add(ServerPlayer* player);
    // Removes the player and its objects; hands the master role to the lowest actor left.
    // Returns the view ids removed. `masterChanged` tells whether the role moved.
    std::vector<std::int32_t> Remove(ServerPlayer* player, bool& masterChanged);

    const std::vector<RoomObject>& objects() const { return objects_; }
    const RoomObject* FindObject(std::int32_t viewId) const;
    int ObjectsOwnedBy(std::int32_t actor) const;
    void AddObject(RoomObject object) { objects_.push_back(std::move(object)); }
    bool RemoveObject(std::int32_t viewId);

    // Position in the server's list of joinable rooms, -1 when not listed.
    int joinableIndex = -1;
    std::int64_t openSinceMs = 0;  // wall clock, when last listed; orders the directory
    std::uint32_t creatorAddress = 0;
    std::uint64_t lastActivityMs = 0;  // a player joined or sent something
    // The match's start, as matchmaking watches it: a room that has not started holds its
    // players only so long (alone, or full and waiting for its master to start).
    std::uint64_t createdAtMs = 0;
    std::uint64_t aloneSinceMs = 0;  // when it last came down to one player
    std::uint64_t filledAtMs = 0;    // when it became full; 0 when not waiting for a start
    bool started = false;            // its master closed it full, or loaded a scene for it

private:
    std::string name_;
    int maxPlayers_;
    bool open_;
    bool visible_;
    std::int32_t master_ = 0;
    std::int32_t nextActor_ = 1;
    std::int32_t sceneIndex_ = -1;
    std::vector<ServerPlayer*> players_;
    std::vector<RoomObject> objects_;
};

}  // namespace rh
