/*
 * Reads a listener from JSON, resolves it to a component and a prepared call, and later runs that
 * call from an event. Read does the checks that can fail on bad data and throws BindError; Invoke
 * works on the stored result and logs its failures instead. GameObject.SetActive takes a path of
 * its own in both, with no component or prepared call.
 */
#include "platform/ui/PersistentCall.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"

namespace rh {

namespace {
const char* kSetActive = "GameObject.SetActive";

// The component on `go` that carries operation `name` (of class `cls` when given).
Behaviour* FindOperationHolder(Engine& engine, GameObject& go, const std::string& cls,
                               const std::string& name, const Operation*& op) {
    for (Behaviour* c : go.GetComponents<Behaviour>()) {
        const ComponentRegistry::Entry* entry = engine.registry().EntryOf(*c);
        if (!entry || (!cls.empty() && entry->name != cls)) continue;
        // Components are tried in the order GetComponents gives them, so the first match wins;
        // `op` is set together with the returned component.
        if ((op = entry->FindOperation(name))) return c;
    }
    return nullptr;
}

void ResolveOperation(BindContext& ctx, const nlohmann::json& arg, PersistentCall& call) {
    std::string cls, name = call.method;
    // Splits at the first dot: "PauseMenu.Open" gives class "PauseMenu" and operation "Open",
    // while plain "Open" leaves the class empty and matches any component.
    if (auto dot = call.method.find('.'); dot != std::string::npos) {
        cls = call.method.substr(0, dot);
        name = call.method.substr(dot + 1);
    }
    GameObject& go = *call.target;
    const Operation* op = nullptr;
    Behaviour* holder = FindOperationHolder(*ctx.engine, go, cls, name, op);
    if (!holder) {
        // Tells a class name the registry does not know from a known class that this object lacks
        // or that has no such operation.
        if (!cls.empty() && !ctx.engine->registry().Find(cls))
            throw BindError("listener \"" + call.method + "\": no component class \"" + cls + "\"");
        const std::string which = cls.empty() ? "component" : "\"" + cls + "\"";
        throw BindError("listener \"" + call.method + "\": no " + which + " on \"" + go.name +
                        "\" has an operation \"" + name + "\"");
    }
    try {
        // The argument is checked and bound here, while the file is read, so Invoke needs no JSON.
        call.call = op->prepare(arg, ctx);
    } catch (const BindError& e) {
        throw BindError("listener \"" + call.method + "\": " + e.what());
    }
    // `call` was prepared for this component's class, so the two must be replaced together.
    call.component.Reset(holder);
}
}  // namespace

void PersistentCall::Invoke(Engine& engine) const {
    // The target may have been destroyed since the file was read, so it is looked up on each call.
    GameObject* go = target.get();
    if (!go) {
        engine.log().Error("Listener \"" + method + "\": its target object is gone");
        return;
    }
    if (method == kSetActive) {
        go->SetActive(activeArg);
        return;
    }
    Behaviour* c = component.get();
    if (!c) {
        engine.log().Error("Listener \"" + method + "\": its component on " + go->name +
                           " is gone");
        return;
    }
    // A throwing operation is logged here and does not unwind into the event that called the
    // listener.
    try {
        call(*c);
    } catch (const std::exception& e) {
        engine.log().Error("Listener " + method + " on " + go->name + " failed: " + e.what());
    }
}

void PersistentCall::AddTo(Event<>& event, Engine& engine,
                           const std::vector<PersistentCall>& calls) {
    for (const PersistentCall& call : calls) {
        Engine* e = &engine;
        // The listener holds its own copy of the call, so `calls` may go away afterwards; the
        // engine is held by pointer and must outlive the event's use of it.
        event.AddListener([e, call] { call.Invoke(*e); });
    }
}

void FieldCodec<PersistentCall>::Read(const nlohmann::json& j, BindContext& ctx,
                                      PersistentCall& out) {
    if (!j.is_object())
        throw BindError("expected a listener {\"target\": \"@/...\", \"method\": \"Name\"}");
    PersistentCall call;
    // Stays null when the key is absent, so a missing "arg" and an explicit null mean the same. It
    // is resolved only after the loop because that needs the target and method, whatever the key
    // order.
    nlohmann::json arg;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "target") {
            FieldCodec<Ref<GameObject>>::Read(it.value(), ctx, call.target);
        } else if (it.key() == "method") {
            FieldCodec<std::string>::Read(it.value(), ctx, call.method);
        } else if (it.key() == "arg") {
            arg = it.value();
        } else {
            throw BindError("listener: unknown key \"" + it.key() + "\"");
        }
    }
    if (!call.target) throw BindError("listener: needs a \"target\"");
    if (call.method.empty()) throw BindError("listener: needs a \"method\"");
    if (call.method == kSetActive) {
        if (!arg.is_boolean())
            throw BindError("listener GameObject.SetActive: needs a true or false \"arg\"");
        call.activeArg = arg.get<bool>();
    } else {
        ResolveOperation(ctx, arg, call);
    }
    // Assigned last, so a listener that fails to read leaves `out` as it was.
    out = std::move(call);
}

}  // namespace rh
