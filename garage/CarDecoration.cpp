/*
 * Loads every template under kFolder at start and places one picked at random at this object's
 * position, turned 180 degrees; an empty folder logs a warning and places nothing.
 */
#include "garage/CarDecoration.h"

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"

namespace rh {

void CarDecoration::Start() {
    cars = engine().assets().LoadAll<Template>(kFolder);
    if (cars.empty()) {
        log().Warning(std::string("CarDecoration: no templates under \"") + kFolder + "\"");
        return;
    }
    const int pick = engine().random().Range(0, static_cast<int>(cars.size()));
    engine().Instantiate(*cars[pick], transform().position(), EulerDegrees(0.0f, 180.0f, 0.0f));
}

}  // namespace rh
