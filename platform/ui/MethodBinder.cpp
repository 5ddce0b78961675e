/*
 * Calls a component's operation by name by sending a one-key JSON object through the same bind
 * function that sets its fields from data. The context's file name tells a call from a data read,
 * and CheckCall tests it before the operation runs.
 */
#include "platform/ui/MethodBinder.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"

namespace rh {

void CheckCall(const BindContext& ctx, const nlohmann::json& arg, bool wantsArgument) {
    if (ctx.file != kMethodCallContext) throw BindError("is an operation, not a field");
    if (wantsArgument && arg.is_null()) throw BindError("needs an argument");
    if (!wantsArgument && !arg.is_null()) throw BindError("takes no argument");
}

bool CallMethod(Engine& engine, Behaviour& target, const std::string& method,
                const nlohmann::json& arg, std::string& error) {
    const ComponentRegistry::Entry* entry =
        engine.registry().Find(engine.registry().NameOf(target));
    if (!entry) {
        error = "its class is not registered";
        return false;
    }
    BindContext ctx;
    ctx.engine = &engine;
    ctx.file = kMethodCallContext;
    nlohmann::json call = nlohmann::json::object();
    // StartGame without an argument becomes {"()StartGame": null}; binding that key is what runs
    // the method.
    call[MethodKey(method)] = arg;
    try {
        entry->bind(target, call, ctx);
    } catch (const BindError& e) {
        // A missing operation leaves `error` empty, while a refused argument fills it, so callers
        // can tell the two apart.
        std::string what = e.what();
        // The registry reports an operation the class lacks as an unknown field.
        if (what.size() >= 13 && what.compare(what.size() - 13, 13, "unknown field") == 0)
            error.clear();
        else
            error = entry->name + "." + method + ": " + what;
        return false;
    }
    return true;
}

}  // namespace rh
