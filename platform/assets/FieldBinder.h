#pragma once
#include <functional>
#include <map>
#include <string>

#include "platform/assets/FieldCodec.h"
#include "platform/assets/FieldRange.h"

namespace rh {

// The fields of one component class as the loader sees them, declared once in the class, a
// number with the values it takes:
//   static void Fields(FieldBinder<Car>& f) { f("maxSpeed", &Car::maxSpeed, FieldRange::Above(0));
//   }
template <class T>
class FieldBinder {
public:
    using Setter = std::function<void(T&, const nlohmann::json&, BindContext&)>;

    template <class V, class Owner>
    FieldBinder& operator()(const std::string& name, V Owner::*member) {
        setters_[name] = [member](T& obj, const nlohmann::json& j, BindContext& ctx) {
            FieldCodec<V>::Read(j, ctx, static_cast<Owner&>(obj).*member);
        };
        return *this;
    }
    template <class V, class Owner>
    FieldBinder& operator()(const std::string& name, V Owner::*member, FieldRange range) {
        setters_[name] = [member, range](T& obj, const nlohmann::json& j, BindContext& ctx) {
            V value{};
            FieldCodec<V>::Read(j, ctx, value);
            range.Check(value);
            static_cast<Owner&>(obj).*member = std::move(value);
        };
        return *this;
    }
    // A field with its own reader (a property that must run code when set).
    FieldBinder& Custom(const std::string& name, Setter setter) {
        setters_[name] = std::move(setter);
        return *this;
    }

    const std::map<std::string, Setter>& setters() const { return setters_; }

private:
    std::map<std::string, Setter> setters_;
};

}  // namespace rh
