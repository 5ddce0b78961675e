/*
 * Reads a particle look from a JSON file and writes it onto a ParticleSystem through that class's
 * own field setters. Load tries the values on a throwaway system first, so a preset it returns has
 * already passed ApplyTo once.
 */
#include "platform/render/ParticlePreset.h"

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/BindContext.h"
#include "platform/assets/FieldBinder.h"
#include "platform/core/DataLimits.h"
#include "platform/render/ParticleSystem.h"

namespace rh {

void ParticlePreset::ApplyTo(ParticleSystem& look) const {
    FieldBinder<ParticleSystem> binder;
    ParticleSystem::Fields(binder);
    BindContext ctx;
    // Values are set one by one, so a throw leaves the earlier ones written on `look`.
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        const std::string& key = it.key();
        // The binder also knows fields that are not part of the look, such as maxParticles, so
        // this test has to come before the setter lookup.
        if (!ParticleSystem::IsLookField(key))
            throw BindError("field \"" + key + "\": not a look field (" +
                            ParticleSystem::LookFieldNames() + ")");
        try {
            binder.setters().at(key)(look, it.value(), ctx);
        } catch (const BindError& e) {
            throw BindError("field \"" + key + "\": " + e.what());
        }
    }
}

std::unique_ptr<ParticlePreset> ParticlePreset::Load(const std::string& file, const std::string&,
                                                     std::string& error) {
    std::string text;
    if (!DataLimits::ReadFile(file, text, error) || !DataLimits::CheckTextDepth(text, error)) {
        error = file + ": " + error;
        return nullptr;
    }
    auto preset = std::make_unique<ParticlePreset>();
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // catches.
    preset->values_ = nlohmann::json::parse(text, nullptr, false);
    if (preset->values_.is_discarded() || !preset->values_.is_object()) {
        error = file + ": not a JSON object";
        return nullptr;
    }
    try {
        ParticleSystem probe;  // every value is checked now, so applying it later cannot fail
        preset->ApplyTo(probe);
    } catch (const BindError& e) {
        error = file + ": " + e.what();
        return nullptr;
    }
    return preset;
}

void ParticlePreset::RegisterLoader(AssetDatabase& assets) {
    assets.RegisterLoader<ParticlePreset>({".particles"}, &ParticlePreset::Load);
}

}  // namespace rh
