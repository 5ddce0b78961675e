#pragma once

namespace rh {

// How a new room starts out. A max of 0 takes the server's limit.
struct RoomOptions {
    int maxPlayers = 2;
    bool isOpen = true;
    bool isVisible = true;
};

}  // namespace rh
