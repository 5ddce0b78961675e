/*
 * Runs a particle effect on the CPU, from filling in its look to working out each particle's size
 * and colour. Awake takes the named preset, OnEnable joins the render system's list and may call
 * Play, and Play and Update feed Emit, which spawns up to the cap. Update ages, moves and removes
 * live particles before it adds new ones, so a stopped effect still plays out.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/AssetDatabase.h"
#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "platform/render/ParticlePreset.h"

namespace rh {

namespace {

// Particle randomness has its own generator, so effects never shift the game's random numbers.
float Rand01(uint32_t& state) {
    // The upper 24 bits become the result, since the low bits of such a generator repeat quickly.
    // A float holds 24 bits exactly, so the result can be 0 but never 1.
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
}

}  // namespace

void ParticleSystem::Fields(FieldBinder<ParticleSystem>& f) {
    f("preset", &ParticleSystem::preset);
    f("playOnAwake", &ParticleSystem::playOnAwake);
    f("looping", &ParticleSystem::looping);
    f("duration", &ParticleSystem::duration, FieldRange::AtLeast(0));
    f("emissionRate", &ParticleSystem::emissionRate, FieldRange::AtLeast(0));
    f("burst", &ParticleSystem::burst, FieldRange::AtLeast(0));
    f("maxParticles", &ParticleSystem::maxParticles, FieldRange::AtLeast(0));
    f("lifetime", &ParticleSystem::lifetime, FieldRange::AtLeast(0));
    f("lifetimeRandom", &ParticleSystem::lifetimeRandom, FieldRange::AtLeast(0));
    f("startSpeed", &ParticleSystem::startSpeed);
    f("spread", &ParticleSystem::spread);
    f("direction", &ParticleSystem::direction);
    f("gravity", &ParticleSystem::gravity);
    f("drag", &ParticleSystem::drag);
    f("startSize", &ParticleSystem::startSize, FieldRange::AtLeast(0));
    f("endSize", &ParticleSystem::endSize, FieldRange::AtLeast(0));
    f("startColor", &ParticleSystem::startColor);
    f("endColor", &ParticleSystem::endColor);
    f("randomColors", &ParticleSystem::randomColors);
    f("palette", &ParticleSystem::palette);
    f("useUnscaledTime", &ParticleSystem::useUnscaledTime);
}

namespace {

// A look field takes the preset's value only while it still holds its default, so a value the
// data set keeps it.
template <auto Member>
void TakeUnset(ParticleSystem& self, const ParticleSystem& def, const ParticleSystem& look) {
    if (self.*Member == def.*Member) self.*Member = look.*Member;
}

struct LookField {
    const char* name;
    void (*take)(ParticleSystem&, const ParticleSystem&, const ParticleSystem&);
};

// direction, lifetimeRandom, maxParticles, playOnAwake and useUnscaledTime have no row, so a
// preset leaves them alone. A new look field needs a row here for IsLookField, LookFieldNames and
// ApplyPreset to know it.
const LookField kLookFields[] = {
    {"looping", &TakeUnset<&ParticleSystem::looping>},
    {"duration", &TakeUnset<&ParticleSystem::duration>},
    {"emissionRate", &TakeUnset<&ParticleSystem::emissionRate>},
    {"burst", &TakeUnset<&ParticleSystem::burst>},
    {"lifetime", &TakeUnset<&ParticleSystem::lifetime>},
    {"startSpeed", &TakeUnset<&ParticleSystem::startSpeed>},
    {"spread", &TakeUnset<&ParticleSystem::spread>},
    {"gravity", &TakeUnset<&ParticleSystem::gravity>},
    {"drag", &TakeUnset<&ParticleSystem::drag>},
    {"startSize", &TakeUnset<&ParticleSystem::startSize>},
    {"endSize", &TakeUnset<&ParticleSystem::endSize>},
    {"startColor", &TakeUnset<&ParticleSystem::startColor>},
    {"endColor", &TakeUnset<&ParticleSystem::endColor>},
    {"randomColors", &TakeUnset<&ParticleSystem::randomColors>},
    {"palette", &TakeUnset<&ParticleSystem::palette>},
};

}  // namespace

bool ParticleSystem::IsLookField(const std::string& name) {
    return std::any_of(std::begin(kLookFields), std::end(kLookFields),
                       [&](const LookField& f) { return name == f.name; });
}

std::string ParticleSystem::LookFieldNames() {
    std::string names;
    for (const LookField& f : kLookFields)
        names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

void ParticleSystem::ApplyPreset(const std::string& name) {
    AssetDatabase& assets = engine().assets();
    const std::string path = std::string(ParticlePreset::kFolder) + "/" + name;
    const std::vector<std::string> known = assets.List<ParticlePreset>(ParticlePreset::kFolder);
    if (std::find(known.begin(), known.end(), path) == known.end()) {
        std::string names;
        for (const std::string& p : known)
            names += (names.empty() ? "" : ", ") + p.substr(p.find('/') + 1);
        log().Warning("ParticleSystem on " + gameObject().name + ": unknown preset \"" + name +
                      "\" (" + names + ")");
        return;
    }
    const ParticlePreset* preset = assets.Load<ParticlePreset>(path);
    if (!preset) return;  // the loader has said what is wrong with the file
    // The preset is read into a scratch system, so an exception from ApplyTo leaves this one
    // unchanged. Fields the preset does not name keep their default there, and copying them
    // changes nothing.
    ParticleSystem look;
    preset->ApplyTo(look);
    const ParticleSystem def;
    for (const LookField& f : kLookFields) f.take(*this, def, look);
}

void ParticleSystem::Awake() {
    if (!preset.empty() && !presetApplied_) ApplyPreset(preset);
    presetApplied_ = true;
}

void ParticleSystem::OnEnable() {
    listed_.Join();
    // Disabling leaves playing_ alone, so an effect that was running resumes where it was instead
    // of starting over with a new burst.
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
    // Particles over the cap are dropped, not kept for later: with 290 alive and a cap of 300, a
    // burst of 50 adds 10.
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) Spawn();
}

void ParticleSystem::Spawn() {
    uint32_t& seed = seed_;
    // Zero marks a system not yet seeded, so the lowest bit is set to keep the new seed from being
    // zero.
    if (seed == 0) seed = static_cast<uint32_t>(InstanceId() * 2654435761u) | 1u;
    Vector3 dir = glm::length(direction) > 1e-6f ? glm::normalize(direction) : Up();
    Vector3 jitter(Rand01(seed) * 2 - 1, Rand01(seed) * 2 - 1, Rand01(seed) * 2 - 1);
    // At spread 0.3 each axis shifts by up to 0.6, so a straight-up direction still points upward;
    // at 1 the shift reaches 2 and can turn it round. The small offset is for jitter that exactly
    // cancels the direction.
    Vector3 local = glm::normalize(dir + jitter * std::clamp(spread, 0.0f, 1.0f) * 2.0f + 1e-5f);
    Particle p;
    p.position = transform().position();
    p.velocity = transform().TransformDirection(local) * startSpeed * (0.7f + 0.6f * Rand01(seed));
    p.age = 0.0f;
    // The defaults give 0.7 to 1.3 seconds. The floor keeps life above zero, as SizeOf and ColorOf
    // divide by it.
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
        // Dividing means that a drag of zero or more slows a particle without reversing it, even
        // over a long frame: drag 2 over 0.5 s halves the velocity.
        p.velocity *= 1.0f / (1.0f + drag * dt);
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (!playing_) return;
    elapsed_ += dt;
    bool emitting = looping || elapsed_ <= duration;
    if (emitting && emissionRate > 0.0f) {
        // The fraction is carried over so that no part of the rate is lost: 30 per second over
        // 0.05 s gives 1.5, so one is emitted and 0.5 stays, and the next such frame emits two.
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
    // With random colours a particle keeps the colour it was given at spawn, and only its alpha
    // moves toward endColor's.
    Color end = randomColors ? Color(Vector3(p.color), endColor.a) : endColor;
    return p.color + (end - p.color) * t;
}

}  // namespace rh
