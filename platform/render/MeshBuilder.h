#pragma once
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace rh {

// Flat-shaded triangles: three vertices per triangle, each carrying its face normal.
struct MeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    Vector3 boundsMin{0.0f};
    Vector3 boundsMax{0.0f};
    // The same shape with fewer segments, for items small on screen (none when nothing in it
    // can be thinned), and how far its surface may lie from this one's, in the mesh's units.
    // The render system links these; a plain build leaves them empty.
    const MeshData* coarser = nullptr;
    float coarserError = 0.0f;

    // Positions are not indexed, so 36 of them make 12 triangles.
    size_t triangleCount() const { return positions.size() / 3; }
};

// Builds the triangles of a mesh description (counter-clockwise seen from outside).
class MeshBuilder {
public:
    static MeshData Build(const Mesh& mesh);
    static void AddPart(const MeshPart& part, MeshData& out);
    // Round shapes are kept at no fewer segments than this when thinned.
    static constexpr int kMinSegments = 6;
    // The description with every round part at half its segments (not below kMinSegments),
    // and the most its surface may stray from the true round one, in the mesh's units. False,
    // leaving `out` alone, when no part can be thinned (boxes, wedges, planes, small counts).
    static bool Coarser(const Mesh& mesh, Mesh& out, float& error);

private:
    static void Triangle(MeshData& out, const glm::mat4& m, Vector3 a, Vector3 b, Vector3 c);
    static void Quad(MeshData& out, const glm::mat4& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d);
    static void Box(MeshData& out, const glm::mat4& m, const Vector3& size);
    static void Wedge(MeshData& out, const glm::mat4& m, const Vector3& size);
    static void Cylinder(MeshData& out, const glm::mat4& m, float radius, float height, int seg);
    static void Sphere(MeshData& out, const glm::mat4& m, float radius, int seg);
    static void Capsule(MeshData& out, const glm::mat4& m, float radius, float height, int seg);
    static void Torus(MeshData& out, const glm::mat4& m, float radius, float tube, int seg);
    static void Plane(MeshData& out, const glm::mat4& m, const Vector3& size);
};

}  // namespace rh
