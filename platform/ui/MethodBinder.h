#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "platform/assets/FieldBinder.h"

namespace rh {

class Behaviour;
class Engine;

// The binder key of an operation; "()" cannot start a field name in the data.
inline std::string MethodKey(const std::string& name) {
    return "()" + name;
}
// The file name a call's context carries; a data file naming an operation as a field is refused.
inline constexpr const char* kMethodCallContext = "<method call>";
// Throws BindError when the "field" is set from a data file, or the argument is missing.
void CheckCall(const BindContext& ctx, const nlohmann::json& arg, bool wantsArgument);

// Named public operations of a component, so data (a button's click listeners) can call them:
//   static void Methods(MethodBinder<MainMenu>& m) { m("StartGame", &MainMenu::StartGame); }
// Operations take nothing or one int, float, bool or string argument. They are kept beside the
// class's fields in its FieldBinder, under a key no field can have, so the component registry
// that already knows every class by name also finds its operations. A class with Methods
// adds them from its Fields with `AddMethods(f);`.
template <class T>
class MethodBinder {
public:
    explicit MethodBinder(FieldBinder<T>& fields) : fields_(fields) {}

    MethodBinder& operator()(const std::string& name, void (T::*method)()) {
        fields_.Custom(MethodKey(name),
                       [method](T& obj, const nlohmann::json& arg, BindContext& ctx) {
                           CheckCall(ctx, arg, false);
                           (obj.*method)();
                       });
        return *this;
    }
    template <class A>
    MethodBinder& operator()(const std::string& name, void (T::*method)(A)) {
        using V = std::decay_t<A>;
        fields_.Custom(MethodKey(name),
                       [method](T& obj, const nlohmann::json& arg, BindContext& ctx) {
                           CheckCall(ctx, arg, true);
                           V value{};
                           FieldCodec<V>::Read(arg, ctx, value);
                           (obj.*method)(value);
                       });
        return *this;
    }

private:
    FieldBinder<T>& fields_;
};

// Adds the class's Methods to its field binder; call at the end of Fields.
template <class T>
void AddMethods(FieldBinder<T>& f) {
    MethodBinder<T> m(f);
    T::Methods(m);
}

// Calls operation `method` on `target`, with `arg` (null for none). False, with `error` set,
// when the class has no such operation or the argument does not fit.
bool CallMethod(Engine& engine, Behaviour& target, const std::string& method,
                const nlohmann::json& arg, std::string& error);

}  // namespace rh
