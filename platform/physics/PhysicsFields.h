#pragma once
#include <string>
#include <type_traits>

#include "platform/assets/FieldBinder.h"

namespace rh {

// Binds a JSON field to a getter/setter pair, so that loading a value runs the same code as
// setting it from the game. The getter seeds the value, so a partial object keeps the rest.
// A number may name its range; a value outside is refused before the setter sees it.
template <class T, class C, class R, class V>
void BindProperty(FieldBinder<T>& f, const std::string& name, R (C::*get)() const,
                  void (C::*set)(V)) {
    using Value = std::remove_cvref_t<V>;
    f.Custom(name, [get, set](T& obj, const nlohmann::json& j, BindContext& ctx) {
        C& self = static_cast<C&>(obj);
        Value v = (self.*get)();
        FieldCodec<Value>::Read(j, ctx, v);
        (self.*set)(v);
    });
}
template <class T, class C, class R, class V>
void BindProperty(FieldBinder<T>& f, const std::string& name, R (C::*get)() const,
                  void (C::*set)(V), FieldRange range) {
    using Value = std::remove_cvref_t<V>;
    f.Custom(name, [get, set, range](T& obj, const nlohmann::json& j, BindContext& ctx) {
        C& self = static_cast<C&>(obj);
        Value v = (self.*get)();
        FieldCodec<Value>::Read(j, ctx, v);
        range.Check(v);
        (self.*set)(v);
    });
}

}  // namespace rh
