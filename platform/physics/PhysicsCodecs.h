#pragma once
// JSON forms of the physics value types:
//   WheelFrictionCurve: {"extremumSlip": 0.2, "extremumValue": 1, "asymptoteSlip": 0.5,
//                        "asymptoteValue": 0.75, "stiffness": 1} (keys may be left out)
//                       or [extremumSlip, extremumValue, asymptoteSlip, asymptoteValue, stiffness]
//   JointSpring:        {"spring": 35000, "damper": 4500, "targetPosition": 0.5} or [s, d, t]
//   JointLimits:        {"min": -30, "max": 30} or [min, max]
#include "platform/assets/FieldCodec.h"
#include "platform/physics/JointLimits.h"
#include "platform/physics/JointSpring.h"
#include "platform/physics/WheelFrictionCurve.h"

namespace rh {

template <>
struct FieldCodec<WheelFrictionCurve> {
    static void Read(const nlohmann::json& j, BindContext& ctx, WheelFrictionCurve& out);
};
template <>
struct FieldCodec<JointSpring> {
    static void Read(const nlohmann::json& j, BindContext& ctx, JointSpring& out);
};
template <>
struct FieldCodec<JointLimits> {
    static void Read(const nlohmann::json& j, BindContext& ctx, JointLimits& out);
};

}  // namespace rh
