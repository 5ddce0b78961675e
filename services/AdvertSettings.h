#pragma once
#include <string>

namespace rh {

class AdvertService;
class Engine;

// The advert identifiers and test mode are settings of the build; a setting, when given,
// replaces what the scene set. A setting that cannot be read is logged and ignored.
class AdvertSettings {
public:
    static void Override(Engine& engine, const char* key, std::string& value);
    static void Override(Engine& engine, const char* key, bool& value);
    // The advert service of the engine, or null when the build has none.
    static AdvertService* Service(Engine& engine);
};

}  // namespace rh
