#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class ParticleSystem;

// Plays a dust effect when the scene asks for it (bound to an event in the data).
class PSControl : public Behaviour {
public:
    Ref<ParticleSystem> dustParticleSystem;

    static void Fields(FieldBinder<PSControl>& f);
    static void Methods(MethodBinder<PSControl>& m) {
        m("PlayParticleSystem", &PSControl::PlayParticleSystem);
    }
    bool WantsUpdate() const override { return false; }

    void PlayParticleSystem();
};

}  // namespace rh
