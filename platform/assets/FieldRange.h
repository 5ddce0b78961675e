#pragma once
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace rh {

// The values a number field takes, declared with the field and checked as the file is read:
//   f("maxParticles", &ParticleSystem::maxParticles, FieldRange::AtLeast(0));
// A value outside is refused with a BindError naming the rule and the value.
class FieldRange {
public:
    static FieldRange Above(double low) { return {low, kInf, true}; }
    static FieldRange AtLeast(double low) { return {low, kInf, false}; }
    static FieldRange Between(double low, double high) { return {low, high, false}; }

    bool Allows(double v) const { return (lowOpen_ ? v > low_ : v >= low_) && v <= high_; }
    std::string Describe() const;

    template <class V>
    void Check(const V& value) const {
        static_assert(IsNumber<V>, "a range applies to numbers and lists of numbers");
        CheckNumber(static_cast<double>(value));
    }
    template <class V>
    void Check(const std::vector<V>& values) const {
        static_assert(IsNumber<V>, "a range applies to numbers and lists of numbers");
        for (size_t i = 0; i < values.size(); ++i) CheckElement(i, static_cast<double>(values[i]));
    }

private:
    template <class V>
    static constexpr bool IsNumber = std::is_arithmetic_v<V> && !std::is_same_v<V, bool>;
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    FieldRange(double low, double high, bool lowOpen) : low_(low), high_(high), lowOpen_(lowOpen) {}
    void CheckNumber(double v) const;
    void CheckElement(size_t i, double v) const;

    double low_;
    double high_;
    bool lowOpen_;
};

}  // namespace rh
