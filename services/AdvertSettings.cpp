/*
 * Lets a build setting replace a caller's field in place: an absent key leaves the field alone
 * silently, an unusable one leaves it with a warning.
 */
#include "services/AdvertSettings.h"

#include "platform/ads/AdvertSystem.h"
#include "platform/core/Engine.h"

namespace rh {

void AdvertSettings::Override(Engine& engine, const char* key, std::string& value) {
    const Settings& s = engine.settings();
    if (!s.Has(key)) return;
    // An empty text counts as unusable, so a key given without a value cannot wipe out the scene's
    // identifier.
    if (s.Get(key).empty()) {
        engine.log().Warning(std::string(key) + ": empty, keeping \"" + value + "\"");
        return;
    }
    value = s.Get(key);
}

void AdvertSettings::Override(Engine& engine, const char* key, bool& value) {
    const Settings& s = engine.settings();
    if (!s.Has(key)) return;
    // A value that reads differently with either fallback is neither on nor off.
    if (s.GetBool(key, true) != s.GetBool(key, false)) {
        engine.log().Warning(std::string(key) + ": expected 0 or 1, got \"" + s.Get(key) + "\"");
        return;
    }
    // Both readings agreed above, so the fallback passed here cannot decide the result.
    value = s.GetBool(key, value);
}

AdvertService* AdvertSettings::Service(Engine& engine) {
    return engine.System<AdvertSystem>();
}

}  // namespace rh
