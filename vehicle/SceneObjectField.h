#pragma once
#include <string>
#include <type_traits>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"

namespace rh {

// A template field that may name an object of the scene the copy is spawned into: "@/A/B" is an
// object of the template itself, any other text a scene path ("Canvas/Mobile UI/Throttle")
// looked up when the copy is built. A scene path that finds nothing leaves the field empty, so
// a car spawned outside its level (a test, the validation of every template) still builds.
template <class T, class V, class Owner>
void BindSceneObject(FieldBinder<T>& f, const std::string& name, Ref<V> Owner::*member) {
    f.Custom(name, [member](T& obj, const nlohmann::json& j, BindContext& ctx) {
        Ref<V>& out = static_cast<Owner&>(obj).*member;
        if (!j.is_string() || j.get<std::string>().rfind('@', 0) == 0) {
            FieldCodec<Ref<V>>::Read(j, ctx, out);
            return;
        }
        GameObject* go = ctx.engine->Find(j.get<std::string>());
        if constexpr (std::is_same_v<V, GameObject>)
            out.Reset(go);
        else
            out.Reset(go ? go->template GetComponent<V>() : nullptr);
    });
}

}  // namespace rh
