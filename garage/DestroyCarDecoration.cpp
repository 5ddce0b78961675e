/*
 * Compares the world height every frame and destroys the object below kFloor.
 */
#include "garage/DestroyCarDecoration.h"

#include "platform/core/Engine.h"

namespace rh {

void DestroyCarDecoration::Update() {
    if (transform().position().y < kFloor) engine().Destroy(&gameObject());
}

}  // namespace rh
