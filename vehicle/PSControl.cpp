/*
 * Binds one particle effect by field name and plays it on request, or does nothing when unset.
 */
#include "vehicle/PSControl.h"

#include "platform/render/ParticleSystem.h"

namespace rh {

void PSControl::Fields(FieldBinder<PSControl>& f) {
    f("dustParticleSystem", &PSControl::dustParticleSystem);
}

void PSControl::PlayParticleSystem() {
    if (dustParticleSystem) dustParticleSystem->Play();
}

}  // namespace rh
