#include <gtest/gtest.h>

#include "platform/ads/AdvertSystem.h"
#include "platform/ui/Button.h"
#include "services/RewardedAdsButton.h"
#include "tests/support/TestEngine.h"

namespace rh::test {

// A run started straight in the level (--scene 1) starts the advert service as the menu
// would, so the final panel's advert loads and its button can be pressed.
TEST(LevelStartAdverts, StartingInTheLevelInitialisesTheServiceAndLoadsTheReward) {
    std::unique_ptr<Engine> engine = MakeEngine();
    ASSERT_TRUE(engine->LoadSceneNow(1));
    RunFrames(*engine, 120);
    EXPECT_TRUE(engine->System<AdvertSystem>()->IsInitialised());
    EXPECT_EQ(LinesWith(engine->log(), "NotInitialised"), 0);
    EXPECT_EQ(LinesWith(engine->log(), "Ad Loaded: Rewarded_Android"), 1);
    auto* reward = engine->FindObjectOfType<RewardedAdsButton>();
    ASSERT_NE(reward, nullptr);
    ASSERT_TRUE(reward->_showAdButton);
    EXPECT_TRUE(reward->_showAdButton->interactable);
}

}  // namespace rh::test
