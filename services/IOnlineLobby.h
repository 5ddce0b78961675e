#pragma once

namespace rh {

// What the version check asks of the online lobby: to be left once this build is outdated.
// The lobby implements it; the services know nothing else of the online side.
class IOnlineLobby {
public:
    virtual ~IOnlineLobby() = default;
    virtual void LeaveLobby() = 0;
};

}  // namespace rh
