#pragma once

#include <cstdint>
#include <string>

#include "tests/online/MatchFixture.h"

namespace rh::onlinetest {

// A player whose game was modified: it sends the match's messages and calls with whatever it
// likes in them, from a device that is really in the room, past its own hub and rules.
class ForgedPlayer {
public:
    explicit ForgedPlayer(Device& device) : device_(device) {}

    std::int32_t actor() const;
    void ClaimWin();                                             // WinData for itself, to all
    void ClaimTimeOver();                                        // TimeOverData, to all
    void SendTrackLength(std::int32_t length);                   // MapLengthData, to all
    void Announce(const std::string& name, std::int32_t score);  // UserData, to others
    void TakeCoin(const std::string& coin);  // "DestroyCoin" on that coin, to others

private:
    Device& device_;
};

}  // namespace rh::onlinetest
