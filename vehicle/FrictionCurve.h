#pragma once
#include "platform/physics/WheelFrictionCurve.h"

namespace rh {

// A wheel's friction curve as the car controller keeps it: extremum slip and value, asymptote
// slip and value, stiffness. A copy: changing it does nothing until written back to the wheel.
using FrictionCurve = WheelFrictionCurve;

}  // namespace rh
