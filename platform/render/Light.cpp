#include "platform/render/Light.h"

#include "platform/core/Transform.h"

namespace rh {

void Light::Fields(FieldBinder<Light>& f) {
    f("color", &Light::color);
    f("intensity", &Light::intensity);
    f("ambient", &Light::ambient);
    f("shadows", &Light::shadows);
    f("shadowStrength", &Light::shadowStrength);
    f("shadowDistance", &Light::shadowDistance);
}

Vector3 Light::direction() const {
    return glm::normalize(transform().forward());
}

}  // namespace rh
