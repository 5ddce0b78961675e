#include "game/SoundManager.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"

namespace rh {

Ref<SoundManager> SoundManager::Instance;

void SoundManager::Awake() {
    // A scene loaded again brings its own copy; the first player keeps playing.
    if (Instance && Instance.get() != this) {
        engine().Destroy(&gameObject());
        return;
    }
    Instance = this;
    engine().DontDestroyOnLoad(&gameObject());
}

void SoundManager::Start() {
    audio = gameObject().GetComponent<AudioSource>();
}

void SoundManager::Update() {
    if (!audio) return;
    audio->volume = engine().scenes().ActiveSceneIndex() < kOnlineScene ? kVolume : 0.0f;
}

}  // namespace rh
