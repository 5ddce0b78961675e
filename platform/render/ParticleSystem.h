#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/render/RenderMembership.h"

namespace rh {

// CPU particles drawn as camera-facing quads. A preset (a ParticlePreset asset: "smoke", "dust",
// "confetti") fills in the look; explicit fields in the data override it. Particles live in world
// space, so smoke stays behind a moving car. Stop ends emission; live particles fade out.
class ParticleSystem : public Behaviour {
public:
    std::string preset;  // "" keeps the fields as they are
    bool playOnAwake = true;
    bool looping = true;
    float duration = 1.0f;       // seconds of emission when not looping
    float emissionRate = 20.0f;  // particles per second
    int burst = 0;               // particles emitted at once on Play
    int maxParticles = 300;
    float lifetime = 1.0f;        // seconds
    float lifetimeRandom = 0.3f;  // fraction
    float startSpeed = 1.0f;
    float spread = 0.3f;  // sideways randomness of the start direction (0 straight, 1 any)
    Vector3 direction{0.0f, 1.0f, 0.0f};  // local
    Vector3 gravity{0.0f, 0.0f, 0.0f};
    float drag = 0.0f;
    float startSize = 0.3f;
    float endSize = 1.0f;
    Color startColor{1.0f, 1.0f, 1.0f, 0.8f};
    Color endColor{1.0f, 1.0f, 1.0f, 0.0f};
    bool randomColors = false;  // pick each particle's colour from `palette`
    std::vector<Color> palette;
    bool useUnscaledTime = false;

    static void Fields(FieldBinder<ParticleSystem>& f);

    void Play();
    void Stop();  // stops emitting; live particles finish
    void Clear();
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // Applies a preset now (also when set in data).
    void ApplyPreset(const std::string& name);
    // The fields a preset may set.
    static bool IsLookField(const std::string& name);
    static std::string LookFieldNames();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override { listed_.Leave(); }
    void Update() override;

    struct Particle {
        Vector3 position;
        Vector3 velocity;
        float age;
        float life;
        Color color;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    float SizeOf(const Particle& p) const;
    Color ColorOf(const Particle& p) const;

private:
    void Spawn();
    std::vector<Particle> particles_;
    bool playing_ = false;
    float elapsed_ = 0.0f;
    float emitCarry_ = 0.0f;
    bool presetApplied_ = false;
    uint32_t seed_ = 0;
    RenderMembership<ParticleSystem> listed_{*this};  // last: it leaves the render system first
};

}  // namespace rh
