#pragma once
#include <string>

namespace rh {

// The browser build's saved files live on a folder the page mounts on IndexedDB and fills
// from it before the game starts. Files written there are in memory until copied back;
// `Persist` starts that copy (one at a time: a write during a copy runs another after it).
class BrowserStorage {
public:
    static void Persist();
    // Why the last copy, or the first fill, failed (a full quota, a private window without
    // IndexedDB); empty when the saved files are in IndexedDB.
    static std::string Trouble();
    // True while a copy is under way or waiting.
    static bool Busy();
};

}  // namespace rh
