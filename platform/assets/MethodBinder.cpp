/*
 * Runs a component's operation by name: the registry entry of its class gives the Operation,
 * prepare checks the argument and returns the call, and the call runs at once. Failures to find or
 * prepare it return false with the reason in `error`.
 */
#include "platform/assets/MethodBinder.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"

namespace rh {

bool CallMethod(Engine& engine, Behaviour& target, const std::string& method,
                const nlohmann::json& arg, std::string& error) {
    const ComponentRegistry::Entry* entry = engine.registry().EntryOf(target);
    if (!entry) {
        error = "its class is not registered";
        return false;
    }
    const Operation* op = entry->FindOperation(method);
    if (!op) {
        error = entry->name + " has no operation \"" + method + "\"";
        return false;
    }
    // No scope or scene roots are set, so this context suits plain values and not object
    // references.
    BindContext ctx;
    ctx.engine = &engine;
    try {
        op->prepare(arg, ctx)(target);
    } catch (const BindError& e) {
        error = entry->name + "." + method + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace rh
