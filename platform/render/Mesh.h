#pragma once
#include <string>
#include <vector>

#include "platform/assets/FieldCodec.h"
#include "platform/core/Math.h"

namespace rh {

enum class MeshShape { Box, Wedge, Cylinder, Sphere, Capsule, Torus, Plane };

// One parametric primitive, centred on its offset. Sizes per shape:
//   box: size (x, y, z); wedge: size, a ramp rising along +Z from its low front edge to the
//   full height at the back; cylinder: radius, height (along Y); sphere: radius; capsule:
//   radius, height (total, along Y); torus: radius (ring), tube (tube radius), around Y;
//   plane: size x by z, facing +Y.
// `segments` sets the roundness of round shapes (low-poly by default).
struct MeshPart {
    MeshShape shape = MeshShape::Box;
    Vector3 size{1.0f};
    float radius = 0.5f;
    float height = 1.0f;
    float tube = 0.15f;
    int segments = 12;
    Vector3 offset{0.0f};
    Vector3 rotation{0.0f};  // Euler degrees

    bool operator==(const MeshPart&) const = default;
};

// A mesh described by data: one primitive or a composition of several, all in one colour.
// JSON: {"shape": "box", "size": [1, 1, 1]} or {"parts": [{...}, {...}]}.
struct Mesh {
    std::vector<MeshPart> parts;

    static Mesh Box(const Vector3& size);
    static Mesh Of(const MeshPart& part);
    bool empty() const { return parts.empty(); }
    // Equal descriptions share geometry.
    bool operator==(const Mesh&) const = default;
    size_t Hash() const;
};

struct MeshHash {
    size_t operator()(const Mesh& m) const { return m.Hash(); }
};

template <>
struct FieldCodec<MeshPart> {
    static void Read(const nlohmann::json& j, BindContext& ctx, MeshPart& out);
};
template <>
struct FieldCodec<Mesh> {
    static void Read(const nlohmann::json& j, BindContext& ctx, Mesh& out);
};

}  // namespace rh
