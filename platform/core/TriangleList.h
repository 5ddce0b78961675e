#pragma once
#include <cstddef>
#include <vector>

#include "platform/core/Math.h"

namespace rh {

// Triangles as their corners, three per triangle, in an object's own frame.
struct TriangleList {
    std::vector<Vector3> corners;

    size_t count() const { return corners.size() / 3; }
    bool empty() const { return corners.size() < 3; }
};

// A component that can give its object's surface as triangles (a drawn mesh, for one), so what
// needs only the shape (a mesh collider) does not depend on where it comes from.
class ITriangleSource {
public:
    virtual ~ITriangleSource() = default;
    virtual TriangleList Triangles() const = 0;
};

}  // namespace rh
