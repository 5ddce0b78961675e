/*
 * Turns mesh descriptions into flat-shaded triangle lists. Build passes each part to AddPart,
 * which makes the part's matrix and picks the method for its shape. Those methods list corners in
 * the part's own space around its centre and send them through Add, which orders each triangle to
 * face outwards before Triangle transforms and stores it. The round shapes except the torus are
 * profiles swept around Y by Lathe. Coarser works on descriptions alone: it yields a thinner Mesh
 * that can then be built like any other.
 */
#include "platform/render/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace rh {

namespace {

// Points of a profile revolved around Y: (radius, y) from bottom to top.
using Profile = std::vector<glm::vec2>;

// Gives steps + 1 points, both ends included, so steps must be above 0. Angle 0 points outwards
// and 90 up: from -90 to 90 in 2 steps gives (0, -r), (r, 0) and (0, r) around yCentre, up to
// rounding.
Profile Arc(float radius, float yCentre, float fromDeg, float toDeg, int steps) {
    Profile p;
    for (int i = 0; i <= steps; ++i) {
        float a = (fromDeg + (toDeg - fromDeg) * float(i) / float(steps)) * kDeg2Rad;
        p.push_back({radius * std::cos(a), yCentre + radius * std::sin(a)});
    }
    return p;
}

// How far a chord of an arc of `radians` on a circle of `radius` lies from the arc.
float Sagitta(float radius, float radians) {
    // For radius 0.5 at 12 segments a chord spans 30 degrees, giving 0.5 * (1 - cos 15) = about
    // 0.017; at 6 segments it is about 0.067.
    return radius * (1.0f - std::cos(radians * 0.5f));
}

// The most a part built at `seg` segments strays from the true round shape (each shape
// steps its profile as the builders below do).
float RoundError(const MeshPart& p, int seg) {
    // The step counts below repeat those in Sphere, Capsule and Torus, so a change there has to be
    // made here as well. A sphere's profile spans half a turn, each capsule cap a quarter and a
    // torus tube a full one.
    const float around = 2.0f * kPi / float(seg);
    switch (p.shape) {
        case MeshShape::Cylinder:
            return Sagitta(p.radius, around);
        case MeshShape::Sphere:
            return std::max(Sagitta(p.radius, around),
                            Sagitta(p.radius, kPi / float(std::max(2, seg / 2))));
        case MeshShape::Capsule:
            return std::max(Sagitta(p.radius, around),
                            Sagitta(p.radius, 0.5f * kPi / float(std::max(2, seg / 4))));
        case MeshShape::Torus:
            return Sagitta(p.radius + p.tube, around) +
                   Sagitta(p.tube, 2.0f * kPi / float(std::max(4, seg / 2)));
        default:
            return 0.0f;
    }
}

bool Round(MeshShape s) {
    return s == MeshShape::Cylinder || s == MeshShape::Sphere || s == MeshShape::Capsule ||
           s == MeshShape::Torus;
}

}  // namespace

bool MeshBuilder::Coarser(const Mesh& mesh, Mesh& out, float& error) {
    Mesh coarse = mesh;
    float worst = 0.0f;
    bool thinned = false;
    for (MeshPart& p : coarse.parts) {
        if (!Round(p.shape)) continue;
        // The same clamp as in AddPart, so the comparison starts from the segments that would
        // really be built.
        const int seg = std::clamp(p.segments, 3, 128);
        // 12 becomes 6, and 7 also becomes 6 because of the floor. A part at 6 or fewer is
        // skipped, as the floor would otherwise add segments. Repeated calls on a 128-segment part
        // give 64, 32, 16, 8, 6 and then false.
        const int fewer = std::max(kMinSegments, seg / 2);
        if (fewer >= seg) continue;  // as it was: no difference there
        p.segments = fewer;
        thinned = true;
        // Only thinned parts count towards the error, and the worst of them stands for the whole
        // mesh.
        worst = std::max(worst, RoundError(p, fewer));
    }
    if (!thinned) return false;
    out = std::move(coarse);
    error = worst;
    return true;
}

MeshData MeshBuilder::Build(const Mesh& mesh) {
    MeshData out;
    for (const MeshPart& part : mesh.parts) AddPart(part, out);
    if (!out.positions.empty()) {
        // Starting from a real vertex keeps the origin out of the box when the mesh lies away from
        // it. With no triangles the bounds stay at zero.
        out.boundsMin = out.boundsMax = out.positions[0];
        for (const Vector3& p : out.positions) {
            out.boundsMin = glm::min(out.boundsMin, p);
            out.boundsMax = glm::max(out.boundsMax, p);
        }
    }
    return out;
}

// Every triangle is turned to face away from `inside` (a point within the solid), so each
// shape only has to list its corners.
void MeshBuilder::Triangle(MeshData& out, const glm::mat4& m, Vector3 a, Vector3 b, Vector3 c) {
    // The winding is kept as given here; for triangles that come through Add, Oriented::Fix has
    // already set it.
    Vector3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    // The length is twice the triangle's area. Dividing by zero would put NaN into the normals,
    // and Cylinder and Capsule count on collapsed triangles being dropped here.
    if (len < 1e-9f) return;  // degenerate (a pole of a sphere)
    n /= len;
    Vector3 wa = Vector3(m * glm::vec4(a, 1.0f));
    Vector3 wb = Vector3(m * glm::vec4(b, 1.0f));
    Vector3 wc = Vector3(m * glm::vec4(c, 1.0f));
    // The plain 3x3 part is enough for normals because AddPart's matrix only rotates and moves. A
    // matrix with uneven scale would need the inverse transpose, and a mirroring one would also
    // flip the winding.
    Vector3 wn = glm::normalize(glm::mat3(m) * n);
    out.positions.insert(out.positions.end(), {wa, wb, wc});
    out.normals.insert(out.normals.end(), {wn, wn, wn});
}

void MeshBuilder::Quad(MeshData& out, const glm::mat4& m, Vector3 a, Vector3 b, Vector3 c,
                       Vector3 d) {
    // Splits along the a-c diagonal, so the corners must follow the outline in order.
    Triangle(out, m, a, b, c);
    Triangle(out, m, a, c, d);
}

namespace {

// Orders a triangle so its normal points away from `inside`.
struct Oriented {
    Vector3 inside;
    void Fix(Vector3& a, Vector3& b, Vector3& c) const {
        Vector3 n = glm::cross(b - a, c - a);
        // Swapping two corners reverses the normal. On a unit box the top's first triangle has its
        // normal along -Y and its centre at y = 0.5, so the dot product is negative and the swap
        // turns it to +Y. The point must lie clearly behind the face: one in its plane gives 0 and
        // decides nothing.
        if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0.0f) std::swap(b, c);
    }
};

}  // namespace

// Appends to whatever out already holds and leaves the bounds alone; Build computes those once all
// parts are in.
void MeshBuilder::AddPart(const MeshPart& p, MeshData& out) {
    glm::mat4 m =
        glm::translate(glm::mat4(1.0f), p.offset) * glm::mat4_cast(EulerDegrees(p.rotation));
    // A part filled in by code has not passed the JSON reader's range check, and the loops divide
    // by this count.
    int seg = std::clamp(p.segments, 3, 128);
    switch (p.shape) {
        case MeshShape::Box:
            Box(out, m, p.size);
            break;
        case MeshShape::Wedge:
            Wedge(out, m, p.size);
            break;
        case MeshShape::Cylinder:
            Cylinder(out, m, p.radius, p.height, seg);
            break;
        case MeshShape::Sphere:
            Sphere(out, m, p.radius, seg);
            break;
        case MeshShape::Capsule:
            Capsule(out, m, p.radius, p.height, seg);
            break;
        case MeshShape::Torus:
            Torus(out, m, p.radius, p.tube, seg);
            break;
        case MeshShape::Plane:
            Plane(out, m, p.size);
            break;
    }
}

namespace {

// Adds triangles (a, b, c) turned outwards from `inside`.
void Add(MeshData& out, const glm::mat4& m, const Oriented& o, Vector3 a, Vector3 b, Vector3 c,
         void (*tri)(MeshData&, const glm::mat4&, Vector3, Vector3, Vector3)) {
    o.Fix(a, b, c);
    // Triangle is a private member that these free helpers cannot name, so the MeshBuilder methods
    // hand it in as a pointer.
    tri(out, m, a, b, c);
}

}  // namespace

void MeshBuilder::Box(MeshData& out, const glm::mat4& m, const Vector3& size) {
    Vector3 h = size * 0.5f;
    Oriented o{Vector3(0.0f)};
    // Bits 0, 1 and 2 of the index choose the positive side in x, y and z: corner 5 is (+x, -y,
    // +z). Each face lists its corners around the outline, so f[0] to f[2] is a diagonal.
    auto corner = [&](int i) {
        return Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    };
    // Faces as corner indices, each a quad.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (auto& f : faces) {
        Add(out, m, o, corner(f[0]), corner(f[1]), corner(f[2]), &MeshBuilder::Triangle);
        Add(out, m, o, corner(f[0]), corner(f[2]), corner(f[3]), &MeshBuilder::Triangle);
    }
}

void MeshBuilder::Wedge(MeshData& out, const glm::mat4& m, const Vector3& size) {
    Vector3 h = size * 0.5f;
    // Bottom: y = -h; the slope climbs from the front edge (z = -h) to the back top edge.
    Vector3 fl(-h.x, -h.y, -h.z), fr(h.x, -h.y, -h.z), bl(-h.x, -h.y, h.z), br(h.x, -h.y, h.z);
    Vector3 tl(-h.x, h.y, h.z), tr(h.x, h.y, h.z);
    // The centre of the bounding box lies exactly on the slope and could not tell its two sides
    // apart. This point is lower and further back, within the solid: (0, -0.5, 0.5) for a size of
    // 2.
    Oriented o{Vector3(0.0f, -h.y * 0.5f, h.z * 0.5f)};
    auto quad = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        Add(out, m, o, a, b, c, &MeshBuilder::Triangle);
        Add(out, m, o, a, c, d, &MeshBuilder::Triangle);
    };
    quad(fl, fr, br, bl);  // bottom
    quad(bl, br, tr, tl);  // back
    quad(fl, fr, tr, tl);  // slope
    Add(out, m, o, fl, bl, tl, &MeshBuilder::Triangle);
    Add(out, m, o, fr, br, tr, &MeshBuilder::Triangle);
}

namespace {

void Lathe(MeshData& out, const glm::mat4& m, const Profile& profile, int seg,
           void (*tri)(MeshData&, const glm::mat4&, Vector3, Vector3, Vector3)) {
    // Every revolved shape here is convex, so its centre is inside.
    Oriented o{Vector3(0.0f)};
    // Each pair of neighbouring profile points makes a band of seg quads. Where a point has radius
    // 0, one triangle of each quad collapses and Triangle drops it.
    for (size_t r = 0; r + 1 < profile.size(); ++r) {
        glm::vec2 p0 = profile[r], p1 = profile[r + 1];
        for (int s = 0; s < seg; ++s) {
            float a0 = float(s) / float(seg) * 2.0f * kPi;
            float a1 = float(s + 1) / float(seg) * 2.0f * kPi;
            auto at = [](glm::vec2 p, float a) {
                return Vector3(p.x * std::cos(a), p.y, p.x * std::sin(a));
            };
            Vector3 a = at(p0, a0), b = at(p0, a1), c = at(p1, a1), d = at(p1, a0);
            Add(out, m, o, a, b, c, tri);
            Add(out, m, o, a, c, d, tri);
        }
    }
}

}  // namespace

void MeshBuilder::Cylinder(MeshData& out, const glm::mat4& m, float r, float height, int seg) {
    float h = height * 0.5f;
    // The end points on the axis close the caps. At 12 segments the side gives 24 triangles and
    // each cap 12, 48 in all.
    Profile p = {{0.0f, -h}, {r, -h}, {r, h}, {0.0f, h}};
    Lathe(out, m, p, seg, &MeshBuilder::Triangle);
}

void MeshBuilder::Sphere(MeshData& out, const glm::mat4& m, float r, int seg) {
    // At least two rings, since a single one would run straight from pole to pole and enclose
    // nothing.
    int rings = std::max(2, seg / 2);
    Lathe(out, m, Arc(r, 0.0f, -90.0f, 90.0f, rings), seg, &MeshBuilder::Triangle);
}

void MeshBuilder::Capsule(MeshData& out, const glm::mat4& m, float r, float height, int seg) {
    // Half the length of the straight side, as height includes both caps. Radius 0.5 and height 2
    // give 0.5; a height below twice the radius gives 0, and the result is a sphere taller than
    // asked.
    float half = std::max(0.0f, height * 0.5f - r);
    int steps = std::max(2, seg / 4);
    Profile p = Arc(r, -half, -90.0f, 0.0f, steps);
    Profile top = Arc(r, half, 0.0f, 90.0f, steps);
    // The lower arc ends and the upper one starts at full radius, so the band between them is the
    // straight side. With half at 0 the two points coincide and that band disappears.
    p.insert(p.end(), top.begin(), top.end());
    Lathe(out, m, p, seg, &MeshBuilder::Triangle);
}

void MeshBuilder::Torus(MeshData& out, const glm::mat4& m, float radius, float tube, int seg) {
    int minor = std::max(4, seg / 2);
    auto at = [&](int i, int j) {
        float a = float(i) / float(seg) * 2.0f * kPi, b = float(j) / float(minor) * 2.0f * kPi;
        // Angle b runs around the tube and starts at the outer rim: the defaults 0.5 and 0.15 give
        // 0.65 there and 0.35 on the inner side.
        float rr = radius + tube * std::cos(b);
        return Vector3(rr * std::cos(a), tube * std::sin(b), rr * std::sin(a));
    };
    for (int i = 0; i < seg; ++i) {
        float mid = (float(i) + 0.5f) / float(seg) * 2.0f * kPi;
        // A ring is not convex and its centre lies in the hole, so the inner faces would turn the
        // wrong way from there. Each slice uses the point on the tube's centre circle halfway
        // along it instead.
        Oriented o{Vector3(radius * std::cos(mid), 0.0f, radius * std::sin(mid))};
        for (int j = 0; j < minor; ++j) {
            Vector3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            Add(out, m, o, a, b, c, &MeshBuilder::Triangle);
            Add(out, m, o, a, c, d, &MeshBuilder::Triangle);
        }
    }
}

void MeshBuilder::Plane(MeshData& out, const glm::mat4& m, const Vector3& size) {
    float x = size.x * 0.5f, z = size.z * 0.5f;
    // A flat sheet has no inside, so a point below it stands in and both triangles face +Y.
    // Nothing is built for the underside, and size.y is not used.
    Oriented o{Vector3(0.0f, -1.0f, 0.0f)};
    Vector3 a(-x, 0, -z), b(x, 0, -z), c(x, 0, z), d(-x, 0, z);
    Add(out, m, o, a, b, c, &MeshBuilder::Triangle);
    Add(out, m, o, a, c, d, &MeshBuilder::Triangle);
}

}  // namespace rh
