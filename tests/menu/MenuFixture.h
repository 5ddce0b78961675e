#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ads/ScriptedAdvertProvider.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/TestEngine.h"

namespace rh::test {

// A headless game engine on a small menu scene of its own (four display cars, three paints,
// the menu, the garage and the menu's adverts) with a scripted advert provider.
class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Extra settings for the next engine; call before MakeMenuEngine.
    Settings settings;
    void MakeMenuEngine();
    // Loads the small menu scene and runs its first frame.
    void LoadMenu();

    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }
    void Frames(int n, float dt = 1.0f / 60.0f) { RunFrames(*engine, n, dt); }
    // Presses a control for one frame, then lets it go for one frame.
    void Tap(const std::string& path);
    GameObject* Find(const std::string& path) { return engine->Find(path); }
    template <class T>
    T* Get(const std::string& path) {
        GameObject* go = engine->Find(path);
        return go ? go->GetComponent<T>() : nullptr;
    }
    bool Logged(const std::string& line) const { return engine->log().Contains(line); }

    TempDir assets;
    std::unique_ptr<Engine> engine;
    ScriptedAdvertProvider* ads = nullptr;  // owned by the engine's advert service

    static constexpr int kCars = 4;
    static constexpr int kPaints = 3;
};

}  // namespace rh::test
