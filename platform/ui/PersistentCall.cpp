#include "platform/ui/PersistentCall.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/ui/MethodBinder.h"

namespace rh {

void PersistentCall::Invoke(Engine& engine) const {
    GameObject* go = target.get();
    if (!go) {
        engine.log().Error("Listener \"" + method + "\": its target object is gone");
        return;
    }
    if (method == "GameObject.SetActive") {
        go->SetActive(arg.is_boolean() && arg.get<bool>());
        return;
    }
    std::string cls, name = method;
    if (auto dot = method.find('.'); dot != std::string::npos) {
        cls = method.substr(0, dot);
        name = method.substr(dot + 1);
    }
    std::string lastError;
    for (Behaviour* c : go->GetComponents<Behaviour>()) {
        if (!cls.empty() && engine.registry().NameOf(*c) != cls) continue;
        std::string error;
        try {
            if (CallMethod(engine, *c, name, arg, error)) return;
        } catch (const std::exception& e) {
            engine.log().Error("Listener " + method + " on " + go->name + " failed: " + e.what());
            return;
        }
        if (!error.empty()) lastError = error;
    }
    engine.log().Error(
        "Listener \"" + method + "\": " + go->name +
        (lastError.empty() ? std::string(" has no such operation") : ": " + lastError));
}

void PersistentCall::AddTo(Event<>& event, Engine& engine,
                           const std::vector<PersistentCall>& calls) {
    for (const PersistentCall& call : calls) {
        Engine* e = &engine;
        event.AddListener([e, call] { call.Invoke(*e); });
    }
}

void FieldCodec<PersistentCall>::Read(const nlohmann::json& j, BindContext& ctx,
                                      PersistentCall& out) {
    if (!j.is_object())
        throw BindError("expected a listener {\"target\": \"@/...\", \"method\": \"Name\"}");
    PersistentCall call;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "target") {
            FieldCodec<Ref<GameObject>>::Read(it.value(), ctx, call.target);
        } else if (it.key() == "method") {
            FieldCodec<std::string>::Read(it.value(), ctx, call.method);
        } else if (it.key() == "arg") {
            call.arg = it.value();
        } else {
            throw BindError("listener: unknown key \"" + it.key() + "\"");
        }
    }
    if (!call.target) throw BindError("listener: needs a \"target\"");
    if (call.method.empty()) throw BindError("listener: needs a \"method\"");
    if (call.method == "GameObject.SetActive" && !call.arg.is_boolean())
        throw BindError("listener GameObject.SetActive: needs a true or false \"arg\"");
    out = std::move(call);
}

}  // namespace rh
