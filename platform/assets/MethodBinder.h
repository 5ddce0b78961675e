#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "platform/assets/FieldCodec.h"

namespace rh {

class Behaviour;
class Engine;

// One named operation of a component class. Preparing reads and checks the argument once
// (when a data file names the call) and gives back the call, ready to run on a component.
struct Operation {
    using Call = std::function<void(Behaviour&)>;
    bool takesArgument = false;
    std::function<Call(const nlohmann::json& arg, BindContext& ctx)> prepare;
};

// Named public operations of a component, so data (a button's click listeners) can call them,
// declared once beside the class's fields:
//   static void Methods(MethodBinder<MainMenu>& m) { m("StartGame", &MainMenu::StartGame); }
// Operations take nothing or one int, float, bool or string argument.
template <class T>
class MethodBinder {
public:
    MethodBinder& operator()(const std::string& name, void (T::*method)()) {
        Operation op;
        op.prepare = [method](const nlohmann::json& arg, BindContext&) -> Operation::Call {
            if (!arg.is_null()) throw BindError("takes no argument");
            return [method](Behaviour& c) { (static_cast<T&>(c).*method)(); };
        };
        operations_[name] = std::move(op);
        return *this;
    }
    template <class A>
    MethodBinder& operator()(const std::string& name, void (T::*method)(A)) {
        using V = std::decay_t<A>;
        Operation op;
        op.takesArgument = true;
        op.prepare = [method](const nlohmann::json& arg, BindContext& ctx) -> Operation::Call {
            if (arg.is_null()) throw BindError("needs an argument");
            V value{};
            FieldCodec<V>::Read(arg, ctx, value);
            return [method, value](Behaviour& c) { (static_cast<T&>(c).*method)(value); };
        };
        operations_[name] = std::move(op);
        return *this;
    }

    std::map<std::string, Operation>& operations() { return operations_; }

private:
    std::map<std::string, Operation> operations_;
};

// Calls operation `method` on `target`, with `arg` (null for none). False, with `error` set,
// when the class has no such operation or the argument does not fit.
bool CallMethod(Engine& engine, Behaviour& target, const std::string& method,
                const nlohmann::json& arg, std::string& error);

}  // namespace rh
