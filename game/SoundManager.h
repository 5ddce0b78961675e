#pragma once
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class AudioSource;

// The one music player of the whole run: it survives scene loads and is silent in the
// online match.
class SoundManager : public Behaviour {
public:
    static Ref<SoundManager> Instance;
    Ref<AudioSource> audio;

    static constexpr int kOnlineScene = 2;
    static constexpr float kVolume = 0.5f;

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace rh
