/*
 * Lists a mesh renderer with the render system while it is enabled, and works out its drawn colour
 * and emission, with plain fallbacks when no material is set.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/core/Engine.h"
#include "platform/render/RenderSystem.h"

namespace rh {

MeshRenderer::~MeshRenderer() {
    // The slot is 0 or above only while listed; leaving then keeps the index from holding a
    // dangling pointer.
    if (indexSlot >= 0) OnDisable();
}

void MeshRenderer::OnEnable() {
    if (auto* render = engine().System<RenderSystem>()) render->Add(*this);
}

void MeshRenderer::OnDisable() {
    if (auto* render = engine().System<RenderSystem>()) render->Remove(*this);
}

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
