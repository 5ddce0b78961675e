/*
 * Carries a mesh description to triangles in MeshData: Build takes a whole Mesh, while AddPart
 * writes a single part into an output the caller owns. The private shape helpers share that output
 * and each take a matrix along with it.
 */
#pragma once
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace rh {

// Flat-shaded triangles: three vertices per triangle, each carrying its face normal.
struct MeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    // RenderIndex works out a renderer's bounding sphere from these two corners, so bounds tighter
    // than the positions could leave a visible mesh out of a frame.
    Vector3 boundsMin{0.0f};
    Vector3 boundsMax{0.0f};

    // Positions are not indexed, so 36 of them make 12 triangles.
    size_t triangleCount() const { return positions.size() / 3; }
};

// Builds the triangles of a mesh description (counter-clockwise seen from outside).
class MeshBuilder {
public:
    static MeshData Build(const Mesh& mesh);
    static void AddPart(const MeshPart& part, MeshData& out);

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
