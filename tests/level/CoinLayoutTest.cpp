#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/CoinLayout.h"
#include "tests/support/TestEngine.h"
#include "track/CoinSensor.h"

namespace rh {
namespace {

struct Layout {
    uint32_t checksum;
    size_t coins;
};

// The real level with a fixed seed, played headless until every coin sensor has placed its
// coin; `reuseGroundHit` off makes every sensor cast its ground ray every frame. The sensors
// that would wait 30 s wait 5 s like the rest, so the test takes seconds, not half a minute;
// a two-sided piece's sensor may walk along its gate for some hundreds of frames first.
Layout PlayUntilEveryCoinIsPlaced(int level, bool reuseGroundHit) {
    Settings s;
    s.Set("seed", "150");
    auto engine = test::MakeEngine(s);
    engine->System<PlayerPrefs>()->SetInt("Level", level);
    EXPECT_TRUE(engine->LoadSceneNow(1));
    const float dt = 0.1f;
    for (int frame = 0; frame * dt < 7.0f ||
                        (frame * dt < 90.0f && !engine->FindObjectsOfType<CoinSensor>().empty());
         ++frame) {
        for (CoinSensor* c : engine->FindObjectsOfType<CoinSensor>()) {
            c->reuseGroundHit = reuseGroundHit;
            c->timer = std::min(c->timer, 5.0f);
        }
        engine->RunFrame(dt);
    }
    EXPECT_TRUE(engine->FindObjectsOfType<CoinSensor>().empty()) << "sensors still waiting";
    return {test::CoinLayoutChecksum(*engine), engine->FindGameObjectsWithTag("Coin").size()};
}

TEST(CoinLayout, SensorsThatKeepTheirGroundHitPlaceEveryCoinAlike) {
    const int longest = 150;
    const Layout cast = PlayUntilEveryCoinIsPlaced(longest, false);
    const Layout kept = PlayUntilEveryCoinIsPlaced(longest, true);
    EXPECT_GT(cast.coins, size_t(longest * 3));
    EXPECT_EQ(kept.coins, cast.coins);
    EXPECT_EQ(kept.checksum, cast.checksum);
}

}  // namespace
}  // namespace rh
