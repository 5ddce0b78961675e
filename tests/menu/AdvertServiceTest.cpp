/*
 * Drives the advert service frame by frame and compares the lines a listener records with the
 * exact sequence expected. The first two tests swap in a scripted provider, which can hold a show
 * open or call the device unsupported; the later ones keep the provider the engine comes with and
 * click its overlay. Results are delivered while frames run and not inside the call, so requests
 * are followed by frames before they are checked. The working order is Initialise, Load, Show, and
 * a request out of turn is answered with a failure line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ads/AdvertOverlay.h"
#include "platform/ads/AdvertSystem.h"
#include "platform/ads/IAdvertInitListener.h"
#include "platform/ads/IAdvertLoadListener.h"
#include "platform/ads/IAdvertShowListener.h"
#include "platform/ads/LocalAdvertProvider.h"
#include "platform/ads/ScriptedAdvertProvider.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// Records what reaches it, as a component would.
class Recorder : public Behaviour,
                 public IAdvertInitListener,
                 public IAdvertLoadListener,
                 public IAdvertShowListener {
public:
    // Filled in order of arrival, so comparing the whole vector also proves that nothing extra
    // came.
    std::vector<std::string> got;
    void OnInitialisationComplete() override { got.push_back("init"); }
    void OnInitialisationFailed(AdvertError e, const std::string& m) override {
        got.push_back("init failed " + ToString(e) + " " + m);
    }
    void OnAdvertLoaded(const std::string& u) override { got.push_back("loaded " + u); }
    // The message is dropped from the line, unlike for a failed initialisation, so expectations
    // rest on the error code alone.
    void OnAdvertLoadFailed(const std::string& u, AdvertError e, const std::string&) override {
        got.push_back("load failed " + u + " " + ToString(e));
    }
    void OnAdvertShowStarted(const std::string& u) override { got.push_back("started " + u); }
    void OnAdvertShowClicked(const std::string& u) override { got.push_back("clicked " + u); }
    void OnAdvertShowCompleted(const std::string& u, AdvertCompletion c) override {
        got.push_back("completed " + u + " " + ToString(c));
    }
    void OnAdvertShowFailed(const std::string& u, AdvertError e, const std::string&) override {
        got.push_back("show failed " + u + " " + ToString(e));
    }
};

using Got = std::vector<std::string>;

// The recorder sits on a game object of the engine and can be destroyed like a listener in a
// scene. service and rec point into the engine and die with it.
class AdvertServiceTest : public ::testing::Test {
protected:
    // May be called again within a test: the assignment destroys the previous engine, and service
    // and rec are then fetched afresh.
    void Make(Settings s = {}) {
        engine = MakeEngine(s);
        service = engine->System<AdvertSystem>();
        ASSERT_NE(service, nullptr);
        rec = engine->CreateGameObject("Listener")->AddComponent<Recorder>();
    }
    void Frames(int n, float dt = 1.0f / 60.0f) { RunFrames(*engine, n, dt); }
    std::unique_ptr<Engine> engine;
    AdvertSystem* service = nullptr;
    Recorder* rec = nullptr;
};

TEST_F(AdvertServiceTest, ResultsArriveNextFrameAndOnlyAfterInitialisation) {
    Make();
    auto scripted = std::make_unique<ScriptedAdvertProvider>();
    // Taken before the move, because the service owns the provider afterwards and the test still
    // has to steer it.
    ScriptedAdvertProvider* provider = scripted.get();
    service->SetProvider(std::move(scripted));

    // Neither request is kept for later: both get NotInitialised, and the provider never sees
    // "Unit" here.
    service->Load("Unit", rec);  // too early
    service->Show("Unit", rec);
    EXPECT_TRUE(provider->loads().empty());
    service->Initialise("game", false, rec);
    service->Initialise("game", false, rec);  // while the first is under way: one initialisation
    service->Load("Early", rec);              // waits for the initialisation
    EXPECT_TRUE(rec->got.empty());            // never inside the call
    EXPECT_FALSE(service->IsInitialised());
    Frames(1);
    EXPECT_EQ(provider->initialiseCount(), 1);
    EXPECT_TRUE(service->IsInitialised());
    EXPECT_EQ(provider->loads(), std::vector<std::string>{"Early"});
    Frames(1);
    // There are two "init" lines for one initialisation of the provider, since each call to
    // Initialise gets its own answer.
    EXPECT_EQ(rec->got, (Got{"load failed Unit NotInitialised", "show failed Unit NotInitialised",
                             "init", "init", "loaded Early"}));

    rec->got.clear();
    // A held show starts but does not end until FinishShow names it by index, 0 being the first.
    // This leaves time to remove the listener in between.
    provider->HoldShows(true);
    service->Load("Unit", rec);
    service->Show("Unit", rec);
    Frames(1);
    EXPECT_EQ(rec->got, (Got{"loaded Unit", "started Unit"}));

    // The requester is gone before the advert ends: nothing reaches it, nothing breaks.
    engine->Destroy(&rec->gameObject());
    // rec must not be read from here on, so what is left to check is that the object is gone and
    // the frames run through.
    Frames(1);
    provider->FinishShow(0, AdvertCompletion::Completed);
    Frames(2);
    EXPECT_EQ(engine->Find("Listener"), nullptr);
}

TEST_F(AdvertServiceTest, UnsupportedDeviceRefusesInitialisation) {
    Make();
    auto scripted = std::make_unique<ScriptedAdvertProvider>();
    scripted->SetSupported(false);
    service->SetProvider(std::move(scripted));
    EXPECT_FALSE(service->IsSupported());
    service->Initialise("game", true, rec);
    Frames(1);
    // The recorder joins the error code, a space and the message, so "NotSupported" is the code
    // and the rest is the provider's text.
    EXPECT_EQ(rec->got, Got{"init failed NotSupported adverts are not supported on this device"});
    EXPECT_FALSE(service->IsInitialised());
}

class LocalAdvertTest : public AdvertServiceTest {
protected:
    // Leaves "Rewarded_Android" loaded and the recorder empty, so a test sees only the lines its
    // own steps cause. Initialising and loading take a frame each.
    void Start(Settings s = {}) {
        Make(s);
        local = dynamic_cast<LocalAdvertProvider*>(service->provider());
        ASSERT_NE(local, nullptr);
        service->Initialise("roadhop-test", true, rec);
        Frames(1);
        service->Load("Rewarded_Android", rec);
        Frames(1);
        rec->got.clear();
    }
    bool Click(const std::string& name) { return engine->System<UiSystem>()->ClickObject(name); }
    LocalAdvertProvider* local = nullptr;
};

TEST_F(LocalAdvertTest, ClosingEarlySkipsAndWatchingToTheEndCompletes) {
    Settings s;
    s.Set("ads-duration", "2");
    Start(s);
    struct Case {
        float watchSeconds;
        const char* end;
    } cases[] = {{1.0f, "completed Rewarded_Android Skipped"},
                 {2.1f, "completed Rewarded_Android Completed"}};
    // The advert lasts 2 s, which is 120 frames. Closing after 60 frames counts as skipped; 2.1 s
    // gives about 126 frames, and closing then counts as completed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watchSeconds);
        rec->got.clear();
        // The unit is not loaded again for the second case: one load serves both shows. The first
        // advert must be closed by then, or this show would be refused.
        service->Show("Rewarded_Android", rec);
        Frames(1);
        ASSERT_NE(engine->Find(AdvertOverlay::kRootName), nullptr);
        EXPECT_NE(engine->Find("Advert Overlay/Advert Test Label"), nullptr);
        Frames(static_cast<int>(c.watchSeconds * 60.0f));
        ASSERT_TRUE(Click(AdvertOverlay::kCloseName));
        Frames(2);
        EXPECT_EQ(rec->got, (Got{"started Rewarded_Android", c.end}));
        EXPECT_EQ(engine->Find(AdvertOverlay::kRootName), nullptr);
        EXPECT_FALSE(local->showing());
    }
}

TEST_F(LocalAdvertTest, OverlayRunsOnRealTimeAndRefusesASecondShow) {
    Start();
    service->Show("Rewarded_Android", rec);
    Frames(1);
    engine->time().timeScale = 0.0f;  // a paused game does not stop the advert
    service->Show("Rewarded_Android", rec);
    // Two frames more than the full length, so that rounding in the count cannot leave the advert
    // short.
    Frames(static_cast<int>(LocalAdvertProvider::kDefaultSeconds * 60.0f) + 2);
    // A click on the body is reported but does not end the advert; the close button does that.
    ASSERT_TRUE(Click(AdvertOverlay::kBodyName));
    ASSERT_TRUE(Click(AdvertOverlay::kCloseName));
    Frames(2);
    EXPECT_EQ(rec->got,
              (Got{"started Rewarded_Android", "show failed Rewarded_Android AlreadyShowing",
                   "clicked Rewarded_Android", "completed Rewarded_Android Completed"}));
    // The first advert is closed, so the refusal comes from the missing load and not from an
    // advert already showing.
    service->Show("Unloaded", rec);
    Frames(1);
    EXPECT_EQ(rec->got.back(), "show failed Unloaded NotReady");
}

TEST_F(LocalAdvertTest, CanBeSetToFailAndHonoursTestMode) {
    struct Case {
        const char* fail;
        const char* loadResult;
        const char* showResult;
    } cases[] = {{"load", "load failed Other NoFill", "show failed Other NotReady"},
                 {"show", "loaded Other", "show failed Other InternalError"},
                 {"sometimes", "loaded Other", "started Other"}};
    // With "load" the unit never becomes ready, so the show fails too, as NotReady. With "show"
    // the load succeeds and the show itself fails. An unknown word makes nothing fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        Settings s;
        s.Set("ads-fail", c.fail);
        Start(s);
        service->Load("Other", rec);
        Frames(1);
        service->Show("Other", rec);
        Frames(1);
        EXPECT_EQ(rec->got, (Got{c.loadResult, c.showResult}));
    }
    // This is the log of the last case, the one with the unknown word; the next Make replaces the
    // engine and its log.
    EXPECT_TRUE(engine->log().Contains(
        "ads-fail: expected \"load\" or \"show\", got \"sometimes\"; adverts will not fail"));

    Make();
    // Test mode is off here, so the overlay appears without the label that the earlier test finds
    // with it on.
    service->Initialise("roadhop-live", false, rec);
    Frames(1);
    service->Load("Unit", rec);
    Frames(1);
    service->Show("Unit", rec);
    Frames(1);
    ASSERT_NE(engine->Find(AdvertOverlay::kRootName), nullptr);
    EXPECT_EQ(engine->Find("Advert Overlay/Advert Test Label"), nullptr);
}

}  // namespace
}  // namespace rh::test
