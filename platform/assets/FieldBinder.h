#pragma once
#include <functional>
#include <map>
#include <string>

#include "platform/assets/FieldCodec.h"

namespace rh {

// The fields of one component class as the loader sees them, declared once in the class:
//   static void Fields(FieldBinder<Car>& f) { f("maxSpeed", &Car::maxSpeed); }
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
    // A field with its own reader (a property that must run code when set).
    FieldBinder& Custom(const std::string& name, Setter setter) {
        setters_[name] = std::move(setter);
        return *this;
    }

    // Every field of a base class, for a class that changes behaviour but adds no field.
    template <class Base>
    FieldBinder& Inherit() {
        FieldBinder<Base> base;
        Base::Fields(base);
        for (const auto& [name, setter] : base.setters())
            setters_[name] = [setter](T& obj, const nlohmann::json& j, BindContext& ctx) {
                setter(static_cast<Base&>(obj), j, ctx);
            };
        return *this;
    }

    const std::map<std::string, Setter>& setters() const { return setters_; }

private:
    std::map<std::string, Setter> setters_;
};

}  // namespace rh
