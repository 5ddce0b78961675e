#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/assets/FieldCodec.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace rh {

// A listener written in a data file: {"target": "@/Game Manager", "method": "PauseMenu"}.
// "method" is an operation a component on the target exposes through its Methods (the first
// component that has one by that name), "Class.Name" to pick the component, or
// "GameObject.SetActive" (with a bool "arg"). "arg" is the optional single argument.
// Target, operation and argument are all checked when the file is read.
struct PersistentCall {
    Ref<GameObject> target;
    Ref<Behaviour> component;  // empty for GameObject.SetActive
    std::string method;
    Operation::Call call;
    bool activeArg = false;

    // Runs the call; a target or component destroyed since writes an error naming both.
    void Invoke(Engine& engine) const;
    // Adds the calls as listeners of `event`.
    static void AddTo(Event<>& event, Engine& engine, const std::vector<PersistentCall>& calls);
};

template <>
struct FieldCodec<PersistentCall> {
    static void Read(const nlohmann::json& j, BindContext& ctx, PersistentCall& out);
};

}  // namespace rh
