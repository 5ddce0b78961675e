#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Transform.h"

namespace rh {

namespace {

// Particle randomness has its own generator, so effects never shift the game's random numbers.
float Rand01(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
}

}  // namespace

void ParticleSystem::Fields(FieldBinder<ParticleSystem>& f) {
    f("preset", &ParticleSystem::preset);
    f("playOnAwake", &ParticleSystem::playOnAwake);
    f("looping", &ParticleSystem::looping);
    f("duration", &ParticleSystem::duration);
    f("emissionRate", &ParticleSystem::emissionRate);
    f("burst", &ParticleSystem::burst);
    f("maxParticles", &ParticleSystem::maxParticles);
    f("lifetime", &ParticleSystem::lifetime);
    f("lifetimeRandom", &ParticleSystem::lifetimeRandom);
    f("startSpeed", &ParticleSystem::startSpeed);
    f("spread", &ParticleSystem::spread);
    f("direction", &ParticleSystem::direction);
    f("gravity", &ParticleSystem::gravity);
    f("drag", &ParticleSystem::drag);
    f("startSize", &ParticleSystem::startSize);
    f("endSize", &ParticleSystem::endSize);
    f("startColor", &ParticleSystem::startColor);
    f("endColor", &ParticleSystem::endColor);
    f("randomColors", &ParticleSystem::randomColors);
    f("palette", &ParticleSystem::palette);
    f("useUnscaledTime", &ParticleSystem::useUnscaledTime);
}

// A preset fills in the look; a field the data set away from its default keeps its value.
void ParticleSystem::ApplyPreset(const std::string& name) {
    ParticleSystem look;
    if (name == "smoke") {
        look.emissionRate = 30.0f;
        look.lifetime = 1.2f;
        look.startSpeed = 1.2f;
        look.spread = 0.4f;
        look.gravity = {0.0f, 0.6f, 0.0f};
        look.drag = 0.5f;
        look.startSize = 0.4f;
        look.endSize = 1.6f;
        look.startColor = {0.85f, 0.85f, 0.85f, 0.6f};
        look.endColor = {0.9f, 0.9f, 0.9f, 0.0f};
    } else if (name == "dust") {
        look.looping = false;
        look.duration = 0.3f;
        look.emissionRate = 0.0f;
        look.burst = 25;
        look.lifetime = 0.8f;
        look.startSpeed = 3.0f;
        look.spread = 0.9f;
        look.gravity = {0.0f, -4.0f, 0.0f};
        look.drag = 1.5f;
        look.startSize = 0.3f;
        look.endSize = 0.9f;
        look.startColor = {0.76f, 0.66f, 0.5f, 0.8f};
        look.endColor = {0.76f, 0.66f, 0.5f, 0.0f};
    } else if (name == "confetti") {
        look.looping = false;
        look.duration = 0.1f;
        look.emissionRate = 0.0f;
        look.burst = 120;
        look.lifetime = 2.5f;
        look.startSpeed = 8.0f;
        look.spread = 0.5f;
        look.gravity = {0.0f, -6.0f, 0.0f};
        look.drag = 1.0f;
        look.startSize = 0.2f;
        look.endSize = 0.2f;
        look.startColor = {1.0f, 1.0f, 1.0f, 1.0f};
        look.endColor = {1.0f, 1.0f, 1.0f, 0.8f};
        look.randomColors = true;
        look.palette = {{0.95f, 0.26f, 0.21f, 1.0f},
                        {1.0f, 0.76f, 0.03f, 1.0f},
                        {0.3f, 0.69f, 0.31f, 1.0f},
                        {0.13f, 0.59f, 0.95f, 1.0f},
                        {0.61f, 0.15f, 0.69f, 1.0f}};
    } else {
        log().Warning("ParticleSystem on " + gameObject().name + ": unknown preset \"" + name +
                      "\" (smoke, dust, confetti)");
        return;
    }
    const ParticleSystem def;
    auto take = [](auto& field, const auto& defValue, const auto& presetValue) {
        if (field == defValue) field = presetValue;
    };
    take(looping, def.looping, look.looping);
    take(duration, def.duration, look.duration);
    take(emissionRate, def.emissionRate, look.emissionRate);
    take(burst, def.burst, look.burst);
    take(lifetime, def.lifetime, look.lifetime);
    take(startSpeed, def.startSpeed, look.startSpeed);
    take(spread, def.spread, look.spread);
    take(gravity, def.gravity, look.gravity);
    take(drag, def.drag, look.drag);
    take(startSize, def.startSize, look.startSize);
    take(endSize, def.endSize, look.endSize);
    take(startColor, def.startColor, look.startColor);
    take(endColor, def.endColor, look.endColor);
    take(randomColors, def.randomColors, look.randomColors);
    if (palette.empty()) palette = look.palette;
}

void ParticleSystem::Awake() {
    if (!preset.empty() && !presetApplied_) ApplyPreset(preset);
    presetApplied_ = true;
}

void ParticleSystem::OnEnable() {
    if (playOnAwake && !playing_) Play();
}

void ParticleSystem::Play() {
    if (playing_) return;  // a running effect keeps going, as an effect called every frame must
    playing_ = true;
    elapsed_ = 0.0f;
    emitCarry_ = 0.0f;
    if (burst > 0) Emit(burst);
}

void ParticleSystem::Stop() {
    playing_ = false;
}

void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) Spawn();
}

void ParticleSystem::Spawn() {
    uint32_t& seed = seed_;
    if (seed == 0) seed = static_cast<uint32_t>(InstanceId() * 2654435761u) | 1u;
    Vector3 dir = glm::length(direction) > 1e-6f ? glm::normalize(direction) : Up();
    Vector3 jitter(Rand01(seed) * 2 - 1, Rand01(seed) * 2 - 1, Rand01(seed) * 2 - 1);
    Vector3 local = glm::normalize(dir + jitter * std::clamp(spread, 0.0f, 1.0f) * 2.0f + 1e-5f);
    Particle p;
    p.position = transform().position();
    p.velocity = transform().TransformDirection(local) * startSpeed * (0.7f + 0.6f * Rand01(seed));
    p.age = 0.0f;
    p.life = std::max(0.05f, lifetime * (1.0f + lifetimeRandom * (Rand01(seed) * 2 - 1)));
    p.color = startColor;
    if (randomColors && !palette.empty())
        p.color = palette[std::min(palette.size() - 1, size_t(Rand01(seed) * palette.size()))];
    particles_.push_back(p);
}

void ParticleSystem::Update() {
    float dt = useUnscaledTime ? time().unscaledDeltaTime : time().deltaTime;
    if (dt <= 0.0f) return;
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.velocity *= 1.0f / (1.0f + drag * dt);
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (!playing_) return;
    elapsed_ += dt;
    bool emitting = looping || elapsed_ <= duration;
    if (emitting && emissionRate > 0.0f) {
        emitCarry_ += emissionRate * dt;
        int n = static_cast<int>(emitCarry_);
        emitCarry_ -= float(n);
        Emit(n);
    }
    // A one-shot system is done once it has stopped emitting and its particles are gone.
    if (!emitting && particles_.empty()) playing_ = false;
}

float ParticleSystem::SizeOf(const Particle& p) const {
    float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    return startSize + (endSize - startSize) * t;
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    Color end = randomColors ? Color(Vector3(p.color), endColor.a) : endColor;
    return p.color + (end - p.color) * t;
}

}  // namespace rh
