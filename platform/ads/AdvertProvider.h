#pragma once
#include <string>

#include "platform/ads/AdvertReply.h"

namespace rh {

class Engine;

// A source of adverts behind the advert service (the built-in local one, a scripted one for
// tests, a network SDK). Requests arrive on the main thread only after the service is
// initialised (loads and shows) and each is answered through its reply, from any thread.
class AdvertProvider {
public:
    virtual ~AdvertProvider() = default;
    virtual void Attach(Engine& engine) { engine_ = &engine; }
    virtual bool IsSupported() const = 0;
    virtual void Initialise(const std::string& gameId, bool testMode, AdvertReply reply) = 0;
    virtual void Load(const std::string& unitId, AdvertReply reply) = 0;
    virtual void Show(const std::string& unitId, AdvertReply reply) = 0;
    // Once per frame on the main thread, after the game's update.
    virtual void Step() {}

protected:
    Engine* engine() const { return engine_; }

private:
    Engine* engine_ = nullptr;
};

}  // namespace rh
