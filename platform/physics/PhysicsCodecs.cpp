/*
 * Reads the physics value types from JSON, either as an object with named keys or as an array in
 * fixed order. Each Read works on a copy of the current value, lets ReadNamed fill it, checks the
 * ranges and then assigns it. A BindError on the way therefore leaves the caller's value as it
 * was.
 */
#include "platform/physics/PhysicsCodecs.h"

#include <cmath>

namespace rh {

namespace {

// Reads named floats from an object (missing keys keep their value) or all of them, in order,
// from an array.
void ReadNamed(const nlohmann::json& j, const char* what, std::initializer_list<const char*> names,
               std::initializer_list<float*> values) {
    const size_t n = names.size();
    if (j.is_array()) {
        // An array has no names to tell its elements apart, so it must be complete; leaving values
        // out works in the object form alone.
        if (j.size() != n)
            throw BindError(std::string(what) + ": expected an array of " + std::to_string(n) +
                            " numbers, got " + std::to_string(j.size()));
        size_t i = 0;
        for (float* v : values) {
            if (!j[i].is_number())
                throw BindError(std::string(what) + ": element " + std::to_string(i) +
                                " is not a number");
            *v = j[i].get<float>();
            ++i;
        }
        return;
    }
    if (!j.is_object())
        throw BindError(std::string(what) + ": expected an object or an array, got " +
                        JsonTypeName(j));
    // The names and value pointers are walked in step, so both lists must have the same order and
    // length. A key that matches no name is an error, which catches misspellings.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        auto v = values.begin();
        for (const char* name : names) {
            if (it.key() == name) {
                if (!it.value().is_number())
                    throw BindError(std::string(what) + " \"" + name +
                                    "\": expected a number, got " + JsonTypeName(it.value()));
                **v = it.value().get<float>();
                known = true;
            }
            ++v;
        }
        if (!known) throw BindError(std::string(what) + ": unknown key \"" + it.key() + "\"");
    }
    for (float* v : values)
        if (!std::isfinite(*v)) throw BindError(std::string(what) + ": values must be finite");
}

}  // namespace

void FieldCodec<WheelFrictionCurve>::Read(const nlohmann::json& j, BindContext&,
                                          WheelFrictionCurve& out) {
    // Starting from the current curve is what keeps missing keys: {"stiffness": 2} changes one
    // value and leaves the other four.
    WheelFrictionCurve c = out;
    ReadNamed(
        j, "friction curve",
        {"extremumSlip", "extremumValue", "asymptoteSlip", "asymptoteValue", "stiffness"},
        {&c.extremumSlip, &c.extremumValue, &c.asymptoteSlip, &c.asymptoteValue, &c.stiffness});
    if (c.extremumSlip <= 0.0f || c.asymptoteSlip < 0.0f)
        throw BindError(
            "friction curve: extremumSlip must be above 0 and asymptoteSlip not below 0");
    out = c;
}

void FieldCodec<JointSpring>::Read(const nlohmann::json& j, BindContext&, JointSpring& out) {
    JointSpring s = out;
    ReadNamed(j, "spring", {"spring", "damper", "targetPosition"},
              {&s.spring, &s.damper, &s.targetPosition});
    if (s.spring < 0.0f || s.damper < 0.0f)
        throw BindError("spring: spring and damper must not be negative");
    out = s;
}

void FieldCodec<JointLimits>::Read(const nlohmann::json& j, BindContext&, JointLimits& out) {
    JointLimits l = out;
    ReadNamed(j, "limits", {"min", "max"}, {&l.min, &l.max});
    // Equal limits are accepted, so [10, 10] passes while [30, -30] throws.
    if (l.min > l.max) throw BindError("limits: min is above max");
    out = l;
}

}  // namespace rh
