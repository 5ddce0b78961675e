#pragma once
#include <cstdint>

namespace rh {

// The car controller's modes as one value: who drives (the player, or the car helper's
// autopilot along a waypoint path), how the level went (won, lost; both may be told), and what
// the frame step keeps of the car's grip and coasting (a handbrake drift in force, a sideways
// slide, the coasting repetition running).
class CarModes {
public:
    enum class Mode : std::uint8_t {
        Autopilot = 1u << 0,
        Won = 1u << 1,
        Lost = 1u << 2,
        TractionLocked = 1u << 3,
        Sliding = 1u << 4,
        Coasting = 1u << 5,
    };

    bool Has(Mode m) const { return (bits_ & Bit(m)) != 0; }
    void Set(Mode m, bool on) {
        bits_ = static_cast<std::uint8_t>(on ? bits_ | Bit(m) : bits_ & ~Bit(m));
    }
    // The player drives: no autopilot, and the level is not over.
    bool Driving() const { return !Has(Mode::Autopilot) && !Finished(); }
    bool Finished() const { return Has(Mode::Won) || Has(Mode::Lost); }
    // A run starts with the player driving; grip and coasting stay as they are.
    void StartRun() {
        Set(Mode::Autopilot, false);
        Set(Mode::Won, false);
        Set(Mode::Lost, false);
    }

private:
    static std::uint8_t Bit(Mode m) { return static_cast<std::uint8_t>(m); }
    std::uint8_t bits_ = 0;
};

}  // namespace rh
