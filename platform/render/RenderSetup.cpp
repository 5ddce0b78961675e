/*
 * Ties six render component classes to text names in the caller's registry, keeping no state of
 * its own.
 */
#include "platform/render/RenderSetup.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"

namespace rh {

void RegisterRenderComponents(ComponentRegistry& registry) {
    // The string is separate from the class name: a renamed class keeps its string, or data files
    // using it stop matching.
    registry.Register<MeshFilter>("MeshFilter");
    registry.Register<MeshRenderer>("MeshRenderer");
    registry.Register<Camera>("Camera");
    registry.Register<Light>("Light");
    registry.Register<ParticleSystem>("ParticleSystem");
    registry.Register<TrailRenderer>("TrailRenderer");
}

}  // namespace rh
