#pragma once

namespace rh {

// What the main menu asks of the garage: the car and paint chosen there, saved when a game
// starts, and the free cars owned again after an erase. The garage implements it; the menu
// knows nothing else of it.
class IGarage {
public:
    virtual ~IGarage() = default;
    virtual int ChosenCar() const = 0;
    virtual int ChosenPaint() const = 0;
    virtual void GiveFreeCars() = 0;
};

}  // namespace rh
