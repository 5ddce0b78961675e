#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/assets/FieldCodec.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace rh {

// A listener written in a data file: {"target": "@/Game Manager", "method": "PauseMenu"}.
// "method" is an operation a component on the target exposes through its Methods (the first
// component that has one by that name), "Class.Name" to pick the component, or
// "GameObject.SetActive" (with a bool "arg"). "arg" is the optional single argument.
struct PersistentCall {
    Ref<GameObject> target;
    std::string method;
    nlohmann::json arg;  // null: none

    // Runs the call; a missing target or operation writes an error naming both.
    void Invoke(Engine& engine) const;
    // Adds the calls as listeners of `event`.
    static void AddTo(Event<>& event, Engine& engine, const std::vector<PersistentCall>& calls);
};

template <>
struct FieldCodec<PersistentCall> {
    static void Read(const nlohmann::json& j, BindContext& ctx, PersistentCall& out);
};

}  // namespace rh
