/*
 * Reads mesh descriptions from JSON and hashes them. The Mesh reader accepts a lone part or a
 * "parts" list, and either way the MeshPart codec interprets the fields of each part. Both readers
 * fill a local value and assign it to the output last, so a thrown BindError leaves the caller's
 * mesh as it was.
 */
#include "platform/render/Mesh.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace rh {

namespace {

// The accepted spellings, built on the first call. "wedge" and "ramp" give the same shape, so
// meshes that differ only in that word compare equal.
const std::map<std::string, MeshShape>& ShapeNames() {
    static const std::map<std::string, MeshShape> names = {
        {"box", MeshShape::Box},       {"wedge", MeshShape::Wedge},
        {"ramp", MeshShape::Wedge},    {"cylinder", MeshShape::Cylinder},
        {"sphere", MeshShape::Sphere}, {"capsule", MeshShape::Capsule},
        {"torus", MeshShape::Torus},   {"plane", MeshShape::Plane}};
    return names;
}

float PositiveNumber(const nlohmann::json& j, const char* field) {
    if (!j.is_number()) throw BindError(std::string(field) + ": expected a number");
    float v = j.get<float>();
    // Written as a negated comparison so that NaN is refused along with zero and negatives. The
    // test runs on the float, so a value too small for one, such as 1e-60, counts as 0.
    if (!(v > 0.0f)) throw BindError(std::string(field) + ": must be above 0");
    return v;
}

}  // namespace

Mesh Mesh::Box(const Vector3& size) {
    MeshPart p;
    p.size = size;
    return Of(p);
}

Mesh Mesh::Of(const MeshPart& part) {
    Mesh m;
    m.parts.push_back(part);
    return m;
}

// Must cover only what operator== compares: equal meshes have to hash alike, or a hash table would
// miss them. A field added to MeshPart should be mixed in here too, to keep meshes that differ in
// it apart.
size_t Mesh::Hash() const {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the fields' values (64-bit everywhere)
    auto mix = [&h](float v) {
        if (v == 0.0f) v = 0.0f;  // -0 equals 0, so it must hash alike
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // Mixes in a whole 32-bit word at a time rather than single bytes. Multiplying after each
        // xor makes the order of fields and parts count.
        h = (h ^ bits) * 1099511628211ull;
    };
    for (const MeshPart& p : parts) {
        mix(float(static_cast<int>(p.shape)));
        for (const Vector3* v : {&p.size, &p.offset, &p.rotation})
            for (int i = 0; i < 3; ++i) mix((*v)[i]);
        mix(p.radius);
        mix(p.height);
        mix(p.tube);
        mix(float(p.segments));
    }
    return static_cast<size_t>(h);
}

void FieldCodec<MeshPart>::Read(const nlohmann::json& j, BindContext& ctx, MeshPart& out) {
    if (!j.is_object()) throw BindError("expected a mesh part {\"shape\": ...}");
    // Fields missing from the JSON keep MeshPart's defaults: {"shape": "sphere"} gives radius 0.5
    // and 12 segments. A field the shape has no use for, such as radius on a box, is still stored
    // and still counts in comparison and hash.
    MeshPart p;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        const nlohmann::json& v = it.value();
        if (k == "shape") {
            if (!v.is_string() || !ShapeNames().count(v.get<std::string>()))
                throw BindError(
                    "shape: expected one of box, wedge, ramp, cylinder, sphere, "
                    "capsule, torus, plane");
            p.shape = ShapeNames().at(v.get<std::string>());
        } else if (k == "size") {
            FieldCodec<Vector3>::Read(v, ctx, p.size);
            // Zero is allowed here, unlike for radius, height and tube.
            if (p.size.x < 0 || p.size.y < 0 || p.size.z < 0)
                throw BindError("size: must not be negative");
        } else if (k == "radius") {
            p.radius = PositiveNumber(v, "radius");
        } else if (k == "height") {
            p.height = PositiveNumber(v, "height");
        } else if (k == "tube") {
            p.tube = PositiveNumber(v, "tube");
        } else if (k == "segments") {
            // The type test comes first, so get<int> is not tried on a string; 12.0 is refused
            // too, because JSON parses it as a float.
            if (!v.is_number_integer() || v.get<int>() < 3 || v.get<int>() > 128)
                throw BindError("segments: expected an integer from 3 to 128");
            p.segments = v.get<int>();
        } else if (k == "offset") {
            FieldCodec<Vector3>::Read(v, ctx, p.offset);
        } else if (k == "rotation") {
            FieldCodec<Vector3>::Read(v, ctx, p.rotation);
        } else {
            throw BindError("unknown mesh field \"" + k + "\"");
        }
    }
    out = p;
}

void FieldCodec<Mesh>::Read(const nlohmann::json& j, BindContext& ctx, Mesh& out) {
    if (!j.is_object()) throw BindError("expected a mesh {\"shape\": ...} or {\"parts\": [...]}");
    Mesh m;
    if (j.contains("parts")) {
        // Part fields beside "parts" would have no part to belong to, so they are an error rather
        // than ignored.
        if (j.size() != 1) throw BindError("a mesh with \"parts\" has no other fields");
        FieldCodec<std::vector<MeshPart>>::Read(j["parts"], ctx, m.parts);
        if (m.parts.empty()) throw BindError("parts: needs at least one part");
    } else {
        // The short form is the part itself: the same object goes to the part reader and becomes
        // the only entry.
        m.parts.resize(1);
        FieldCodec<MeshPart>::Read(j, ctx, m.parts[0]);
    }
    out = std::move(m);
}

}  // namespace rh
