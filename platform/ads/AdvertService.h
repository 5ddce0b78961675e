#pragma once
#include <memory>
#include <string>

namespace rh {

class IAdvertInitListener;
class IAdvertLoadListener;
class IAdvertShowListener;

// What the game asks of an advert service. Every result reaches its listener later, on the
// main thread, never inside the call; a listener that is a component and is gone by then is
// skipped.
class AdvertService {
public:
    virtual ~AdvertService() = default;
    virtual bool IsInitialised() const = 0;
    virtual bool IsSupported() const = 0;
    virtual void Initialise(const std::string& gameId, bool testMode,
                            IAdvertInitListener* listener) = 0;
    virtual void Load(const std::string& unitId, IAdvertLoadListener* listener) = 0;
    virtual void Show(const std::string& unitId, IAdvertShowListener* listener) = 0;
    // The service keeps this listener for as long as the show can still answer, so what it
    // does with the result does not depend on who asked still being there.
    virtual void Show(const std::string& unitId, std::shared_ptr<IAdvertShowListener> listener) = 0;
};

}  // namespace rh
