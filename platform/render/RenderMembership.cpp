/*
 * Adds a component to its render list and takes it out again, remembering the list so that
 * repeated calls do nothing.
 */
#include "platform/render/RenderMembership.h"

#include "platform/core/Engine.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/TrailRenderer.h"

namespace rh {

template <class C>
void RenderMembership<C>::Join() {
    auto* render = owner_.engine().template System<RenderSystem>();
    if (!render || list_) return;
    list_ = &render->template Listed<C>();
    list_->Add(owner_);
}

template <class C>
void RenderMembership<C>::Leave() {
    if (list_) list_->Remove(owner_);
    list_ = nullptr;
}

// The template bodies live in this source file, so a newly listed type needs its own line here to
// link.
template class RenderMembership<Light>;
template class RenderMembership<ParticleSystem>;
template class RenderMembership<TrailRenderer>;

}  // namespace rh
