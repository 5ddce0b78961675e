/*
 * Converts JSON values to C++ fields, with the reader chosen at compile time by the field's type;
 * a type with no specialisation does not compile. The readers here throw BindError on a value of
 * the wrong kind and do not know the field's name, which the caller adds. Object references go
 * through the BindContext, assets through its engine, and arrays through the codec of their
 * element type. The objects that references name must already exist, so SceneBuilder binds fields
 * only after the whole tree is built.
 */
#pragma once
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/BindContext.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace rh {

// Reads one field value from JSON. Facilities add their own value types by specialising it.
template <class V, class Enable = void>
struct FieldCodec;

// Gives the kind of a value in words for error messages. Its body is in SceneBuilder.cpp, with
// those of ReadFloats and the colour reader.
std::string JsonTypeName(const nlohmann::json& j);

template <>
struct FieldCodec<int> {
    // A number written as 3.0 is a float to the JSON library, so it is refused here.
    static void Read(const nlohmann::json& j, BindContext&, int& out) {
        if (!j.is_number_integer()) throw BindError("expected an integer, got " + JsonTypeName(j));
        out = j.get<int>();
    }
};
template <>
struct FieldCodec<float> {
    // Takes integers too, so 3 and 3.0 read the same.
    static void Read(const nlohmann::json& j, BindContext&, float& out) {
        if (!j.is_number()) throw BindError("expected a number, got " + JsonTypeName(j));
        out = j.get<float>();
    }
};
template <>
struct FieldCodec<bool> {
    static void Read(const nlohmann::json& j, BindContext&, bool& out) {
        if (!j.is_boolean()) throw BindError("expected true or false, got " + JsonTypeName(j));
        out = j.get<bool>();
    }
};
template <>
struct FieldCodec<std::string> {
    static void Read(const nlohmann::json& j, BindContext&, std::string& out) {
        if (!j.is_string()) throw BindError("expected a string, got " + JsonTypeName(j));
        out = j.get<std::string>();
    }
};

// Needs exactly n numbers and writes out[0] to out[n - 1]. The vector readers pass the address of
// x, so the vector's members must be floats lying next to each other in order.
void ReadFloats(const nlohmann::json& j, float* out, int n);
template <>
struct FieldCodec<Vector2> {
    static void Read(const nlohmann::json& j, BindContext&, Vector2& v) { ReadFloats(j, &v.x, 2); }
};
template <>
struct FieldCodec<Vector3> {
    static void Read(const nlohmann::json& j, BindContext&, Vector3& v) { ReadFloats(j, &v.x, 3); }
};
// A colour is [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Vector4> {
    static void Read(const nlohmann::json& j, BindContext&, Vector4& v);
};
// Rotations are written as Euler degrees.
template <>
struct FieldCodec<Quaternion> {
    static void Read(const nlohmann::json& j, BindContext&, Quaternion& q) {
        Vector3 e;
        ReadFloats(j, &e.x, 3);
        q = EulerDegrees(e);
    }
};

template <>
struct FieldCodec<Ref<GameObject>> {
    static void Read(const nlohmann::json& j, BindContext& ctx, Ref<GameObject>& out) {
        // Null in the file clears the reference; a name that cannot be found is an error and never
        // turns into an empty reference.
        if (j.is_null()) return out.Reset();
        if (!j.is_string()) throw BindError("expected an object reference \"@/...\"");
        out.Reset(ctx.ResolveObject(j.get<std::string>()));
    }
};
template <>
struct FieldCodec<Ref<Transform>> {
    static void Read(const nlohmann::json& j, BindContext& ctx, Ref<Transform>& out) {
        if (j.is_null()) return out.Reset();
        if (!j.is_string()) throw BindError("expected an object reference \"@/...\"");
        // The result needs no null test, because ResolveObject throws when it finds nothing.
        out.Reset(&ctx.ResolveObject(j.get<std::string>())->transform());
    }
};
// A component reference names the object; the component is the first of the field's type.
template <class C>
struct FieldCodec<Ref<C>, std::enable_if_t<std::is_base_of_v<Behaviour, C>>> {
    // Chosen only for classes derived from Behaviour. The class must be fully defined where its
    // field is bound, since the base test needs a complete type.
    static void Read(const nlohmann::json& j, BindContext& ctx, Ref<C>& out) {
        if (j.is_null()) return out.Reset();
        if (!j.is_string()) throw BindError("expected an object reference \"@/...\"");
        GameObject* go = ctx.ResolveObject(j.get<std::string>());
        C* c = go->GetComponent<C>();
        if (!c) throw BindError("object \"" + go->name + "\" has no component of the field's type");
        out.Reset(c);
    }
};
// Assets by path under resources/ (templates, materials, sounds...).
template <class A>
struct FieldCodec<const A*> {
    // Null in the file is the only way to get a null pointer; an asset that fails to load is an
    // error of the field, with the loader's reason added. Reading a path needs ctx.engine to be
    // set.
    static void Read(const nlohmann::json& j, BindContext& ctx, const A*& out) {
        if (j.is_null()) {
            out = nullptr;
            return;
        }
        if (!j.is_string()) throw BindError("expected an asset path");
        std::string error;
        out = ctx.engine->assets().template Load<A>(j.get<std::string>(), &error);
        if (!out) throw BindError("asset \"" + j.get<std::string>() + "\" not loaded: " + error);
    }
};
template <class V>
struct FieldCodec<std::vector<V>> {
    // Fills a new vector and moves it into place only after all elements are read, so a bad
    // element leaves the old contents untouched. The index goes in front of the message, and
    // nested arrays add one index per level, as in "[1]: [0]: ...".
    static void Read(const nlohmann::json& j, BindContext& ctx, std::vector<V>& out) {
        if (!j.is_array()) throw BindError("expected an array, got " + JsonTypeName(j));
        std::vector<V> values(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            try {
                FieldCodec<V>::Read(j[i], ctx, values[i]);
            } catch (const BindError& e) {
                throw BindError("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        out = std::move(values);
    }
};

}  // namespace rh
