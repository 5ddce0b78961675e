#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace rh {

class AssetDatabase;
class ParticleSystem;

// A particle look kept as data: "Particles/<name>.particles" holds the values of a
// ParticleSystem's look fields as JSON,
//   {"emissionRate": 30, "lifetime": 1.2, "startColor": [0.85, 0.85, 0.85, 0.6]}
// read strictly: a field that is not a look field, or a value of the wrong type, refuses the
// file with a line naming the file and the field.
class ParticlePreset {
public:
    static constexpr const char* kFolder = "Particles";

    // Sets the preset's values on `look`; throws BindError naming the field.
    void ApplyTo(ParticleSystem& look) const;

    static std::unique_ptr<ParticlePreset> Load(const std::string& file, const std::string& path,
                                                std::string& error);
    static void RegisterLoader(AssetDatabase& assets);

private:
    nlohmann::json values_;
};

}  // namespace rh
