/*
 * Turns a failed range check into a BindError that gives the rule and the refused value:
 * AtLeast(0) given -1 reads "must be at least 0, got -1".
 */
#include "platform/assets/FieldRange.h"

#include <sstream>

#include "platform/assets/BindContext.h"

namespace rh {

namespace {
std::string Number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
}  // namespace

std::string FieldRange::Describe() const {
    if (high_ == kInf) return std::string(lowOpen_ ? "above " : "at least ") + Number(low_);
    return Number(low_) + " to " + Number(high_);
}

void FieldRange::CheckNumber(double v) const {
    if (!Allows(v)) throw BindError("must be " + Describe() + ", got " + Number(v));
}

void FieldRange::CheckElement(size_t i, double v) const {
    try {
        CheckNumber(v);
    } catch (const BindError& e) {
        // Indices count from 0, so a bad second element is reported as "[1]: must be ...".
        throw BindError("[" + std::to_string(i) + "]: " + e.what());
    }
}

}  // namespace rh
