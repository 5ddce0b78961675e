/*
 * Registers the AudioSource component class under the name "AudioSource" with the registry it is
 * given.
 */
#include "platform/audio/AudioSetup.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/audio/AudioSource.h"

namespace rh {

void RegisterAudioComponents(ComponentRegistry& registry) {
    registry.Register<AudioSource>("AudioSource");
}

}  // namespace rh
