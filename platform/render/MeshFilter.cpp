/*
 * Builds the mesh's geometry on each call and hands on its positions.
 */
#include "platform/render/MeshFilter.h"

#include "platform/render/MeshBuilder.h"

namespace rh {

TriangleList MeshFilter::Triangles() const {
    return TriangleList{MeshBuilder::Build(mesh).positions};
}

}  // namespace rh
