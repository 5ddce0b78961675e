// The stored match scene: it loads cleanly and holds what the match needs.
#include <gtest/gtest.h>

#include <set>

#include "online/OnlineCoin.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "online/OnlineScoreManager.h"
#include "online/OnlineSpawnManager.h"
#include "online/OnlineWaypointSystem.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/net/NetworkView.h"
#include "platform/render/Camera.h"
#include "platform/ui/Text.h"
#include "tests/support/TestEngine.h"
#include "track/CoinSensor.h"
#include "track/MapObject.h"
#include "track/WaypointSystem.h"

namespace rh {
namespace {

TEST(MatchScene, LoadsWithTheTrackCoinsStartPlacesAndInterfaceTheMatchNeeds) {
    auto engine = test::MakeEngine();
    // The load is fatal on failure because everything below looks objects up in scene 2 and would
    // only report them missing.
    ASSERT_TRUE(engine->LoadSceneNow(2));
    // Thirty frames of 1/60 s are half a second of game time, so errors raised by the first
    // updates reach the log too, not just those from loading.
    for (int i = 0; i < 30; ++i) engine->RunFrame(1.0f / 60.0f);
    for (const auto& l : engine->log().Lines()) EXPECT_NE(l.level, Log::Level::Error) << l.text;

    EXPECT_EQ(engine->FindObjectsOfType<OnlineEventManager>().size(), 1u);
    auto pieces = engine->FindObjectsOfType<MapObject>();
    ASSERT_GT(pieces.size(), 5u);
    for (MapObject* p : pieces) EXPECT_TRUE(p->isOnlineReady) << p->gameObject().name;
    EXPECT_TRUE(engine->FindObjectsOfType<CoinSensor>().empty());
    auto paths = engine->FindObjectsOfType<WaypointSystem>();
    ASSERT_FALSE(paths.empty());
    // The paths are looked up by their base type, so the cast is what tells an online path from a
    // plain one, which would be found just the same.
    for (WaypointSystem* w : paths)
        EXPECT_NE(dynamic_cast<OnlineWaypointSystem*>(w), nullptr)
            << "a path in the match flies the car that entered it";
    ASSERT_NE(engine->FindWithTag("Win"), nullptr);
    ASSERT_NE(engine->FindWithTag("Root"), nullptr);

    auto coins = engine->FindGameObjectsWithTag("Coin");
    ASSERT_GT(coins.size(), 5u);
    // A set drops duplicates: six coins with view IDs 1, 2, 3, 4, 5, 5 leave five entries, and the
    // size comparison after the loop fails.
    std::set<int> ids;
    for (GameObject* c : coins) {
        auto* view = c->GetComponent<NetworkView>();
        ASSERT_NE(view, nullptr) << c->name;
        EXPECT_FALSE(view->synchronize) << c->name;
        EXPECT_NE(c->GetComponent<OnlineCoin>(), nullptr) << c->name;
        ids.insert(view->ViewId());
    }
    EXPECT_EQ(ids.size(), coins.size()) << "every coin has its own identity";

    auto* spawner = engine->FindObjectOfType<OnlineSpawnManager>();
    ASSERT_NE(spawner, nullptr);
    // The count must be fatal, since the next line indexes both places.
    ASSERT_EQ(spawner->pos.size(), 2u);
    EXPECT_NE(spawner->pos[0]->position(), spawner->pos[1]->position());
    EXPECT_EQ(spawner->loadingTxt->text, "Loading...");
    EXPECT_FALSE(spawner->maps.empty()) << "\"Online Maps\" holds the track";

    auto* messages = engine->FindObjectOfType<OnlineGameManager>();
    ASSERT_NE(messages, nullptr);
    // The loading panel must be active together with all its parents, while the result panel below
    // is judged by its own flag alone.
    EXPECT_TRUE(messages->loadingPanel->activeInHierarchy());
    EXPECT_EQ(messages->names.size(), 2u);
    EXPECT_EQ(messages->playerScores.size(), 2u);
    auto* score = engine->FindObjectOfType<OnlineScoreManager>();
    ASSERT_NE(score, nullptr);
    // This is the text FormatTimer gives for 180 seconds.
    EXPECT_EQ(score->timerTxt->text, "3:00");
    EXPECT_FALSE(score->finalPanel->activeSelf());
    EXPECT_FALSE(score->finalPanel->transform().IsChildOf(messages->gameplayUI->transform()))
        << "closing the match interface must not hide the result panel";
    EXPECT_NE(engine->FindObjectOfType<Camera>(), nullptr);
}

}  // namespace
}  // namespace rh
