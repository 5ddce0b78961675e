/*
 * Looks the control path up once at start; one that does not resolve is logged with the object's
 * name.
 */
#include "garage/GarageControlButton.h"

#include "platform/core/Engine.h"
#include "platform/input/InputLayout.h"

namespace rh {

void GarageControlButton::Start() {
    if (!InputLayout::Resolve(controlPath))
        log().Error("GarageControlButton on " + gameObject().name + ": unknown control path \"" +
                    controlPath + "\"");
}

}  // namespace rh
