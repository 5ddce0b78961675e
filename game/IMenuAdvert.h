#pragma once

namespace rh {

// What the main menu asks of its advert: to be shown in place of a game start once enough
// play time has gathered. The menu's advert unit implements it.
class IMenuAdvert {
public:
    virtual ~IMenuAdvert() = default;
    virtual void StartAdvert() = 0;
};

}  // namespace rh
