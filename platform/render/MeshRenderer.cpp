#include "platform/render/MeshRenderer.h"

namespace rh {

void MeshRenderer::Fields(FieldBinder<MeshRenderer>& f) {
    f("material", &MeshRenderer::material);
    f("color", &MeshRenderer::color);
    f("castShadows", &MeshRenderer::castShadows);
    f("receiveShadows", &MeshRenderer::receiveShadows);
}

Color MeshRenderer::finalColor() const {
    return (material ? material->color : Color(1.0f)) * color;
}

Vector3 MeshRenderer::emission() const {
    return material ? material->emission : Vector3(0.0f);
}

}  // namespace rh
