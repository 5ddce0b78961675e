/*
 * Drives a test engine frame by frame and checks what components see: hook order, timers and
 * coroutines, deferred destroys, handles and events that notice a destroyed object, searches and
 * random ranges. Recorder writes its hook calls to a journal owned by the test, so a whole
 * sequence can be compared at once; Ticker and Owner add to plain counters instead. Frame lengths
 * are passed in by hand, so due times can be worked out as sums of frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

using Journal = std::vector<std::string>;

class Recorder : public Behaviour {
public:
    // Null while AddComponent runs, which is why Note checks it; AddRecorder sets it afterwards.
    Journal* journal = nullptr;
    std::string id;
    int order = 0;
    std::function<void(Recorder&)> onUpdate;
    void Note(const char* hook) {
        if (journal) journal->push_back(id + "." + hook);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDestroy() override { Note("OnDestroy"); }
    int ExecutionOrder() const override { return order; }
};

Recorder* AddRecorder(Engine& e, Journal& j, const std::string& id, int order = 0) {
    auto* r = e.CreateGameObject(id)->AddComponent<Recorder>();
    // Awake and OnEnable ran inside AddComponent, before the journal was set: note them now.
    r->journal = &j;
    r->id = id;
    r->order = order;
    j.push_back(id + ".Awake");
    j.push_back(id + ".OnEnable");
    return r;
}

TEST(FrameLoop, HookOrderOfCreatedAndSpawnedObjects) {
    Journal j;  // outlives the engine, whose teardown still writes to it
    auto e = test::MakeEngine();
    Recorder* a = AddRecorder(*e, j, "a");
    a->onUpdate = [&](Recorder& self) {
        // frameCount is still 0 during the first frame's Update and no longer in the second, so b
        // is spawned once.
        if (self.engine().time().frameCount != 0) return;
        j.push_back("spawn b");
        AddRecorder(*e, j, "b");
    };
    e->RunFrame(0.02f);  // one fixed step per frame
    e->RunFrame(0.02f);
    e->Destroy(&a->gameObject());
    e->RunFrame(0.02f);
    // b is created during the first Update pass but gets no Update in that frame. a was passed to
    // Destroy before the third frame and still runs its fixed step and Update there; OnDisable and
    // OnDestroy come at the end.
    Journal expected = {"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update",
                        "spawn b", "b.Awake", "b.OnEnable",
                        // the spawned object starts before its first step and frame
                        "b.Start", "a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update",
                        "a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "a.OnDisable",
                        "a.OnDestroy"};
    EXPECT_EQ(j, expected);
}

TEST(FrameLoop, ExecutionOrderDecidesWhoStartsFirst) {
    Journal j;  // outlives the engine, whose teardown still writes to it
    auto e = test::MakeEngine();
    AddRecorder(*e, j, "late", 10);
    AddRecorder(*e, j, "early", -10);
    j.clear();
    // "late" was created first, so creation order alone would give the opposite result. A frame of
    // length 0 takes no fixed step, so the Updates follow the Starts directly.
    e->RunFrame(0.0f);
    ASSERT_GE(j.size(), 4u);
    EXPECT_EQ(j[0], "early.Start");
    EXPECT_EQ(j[1], "late.Start");
    EXPECT_EQ(j[2], "early.Update");
    EXPECT_EQ(j[3], "late.Update");
}

TEST(FrameLoop, DeactivatingCallsOnDisableAndStopsUpdates) {
    Journal j;  // outlives the engine, whose teardown still writes to it
    auto e = test::MakeEngine();
    Recorder* r = AddRecorder(*e, j, "r");
    e->RunFrame(0.0f);
    j.clear();
    r->gameObject().SetActive(false);
    e->RunFrame(0.0f);
    r->gameObject().SetActive(true);
    e->RunFrame(0.0f);
    // The single Update belongs to the last frame: the inactive one adds nothing, and switching
    // the object back on does not call Start again.
    EXPECT_EQ(j, (Journal{"r.OnDisable", "r.OnEnable", "r.Update"}));
}

class Ticker : public Behaviour {
public:
    int once = 0, repeated = 0, seqSteps = 0;
    void Once() { ++once; }
    void Repeat() { ++repeated; }
    // Needs 1 s of game time for the first step and one more frame for the second, so seqSteps
    // shows how far it got.
    Task Sequence() {
        co_await Wait(1.0f);
        ++seqSteps;
        co_await NextFrame();
        ++seqSteps;
    }
};

TEST(FrameLoop, TimersAndSequencesStandStillAtTimeScaleZero) {
    auto e = test::MakeEngine();
    auto* t = e->CreateGameObject("t")->AddComponent<Ticker>();
    t->Invoke(&Ticker::Once, 0.5f);
    t->InvokeRepeating(&Ticker::Repeat, 0.0f, 0.1f);
    t->StartCoroutine(t->Sequence());
    e->time().timeScale = 0.0f;
    double before = e->time().unscaledTime;
    // 120 frames of 0.05 s are 6 s of unscaled time, more than enough for the timers above if they
    // followed that clock.
    test::RunFrames(*e, 120, 0.05f);
    EXPECT_EQ(t->once, 0);
    EXPECT_EQ(t->repeated, 0);
    EXPECT_EQ(t->seqSteps, 0);
    EXPECT_NEAR(e->time().unscaledTime - before, 6.0, 1e-3);
    EXPECT_EQ(e->time().time, 0.0);
    EXPECT_EQ(e->time().fixedTime, 0.0);  // no physics step either

    e->time().timeScale = 1.0f;
    e->RunFrame(0.05f);
    EXPECT_EQ(t->repeated, 1);  // a first delay of 0 runs at the next check
    test::RunFrames(*e, 20, 0.05f);  // 1.05 s of game time
    EXPECT_EQ(t->once, 1);
    // The first run plus ten periods of 0.1 s fit into 1.05 s; the next would need 1.1 s. The
    // sequence ends its wait near 1.0 s and uses the last frame for NextFrame.
    EXPECT_EQ(t->repeated, 11);
    EXPECT_EQ(t->seqSteps, 2);
}

TEST(FrameLoop, CancelInvokeDropsEveryPendingRunOfThatName) {
    auto e = test::MakeEngine();
    auto* t = e->CreateGameObject("t")->AddComponent<Ticker>();
    t->Invoke(&Ticker::Once, 0.2f);
    t->Invoke(&Ticker::Once, 0.4f);
    t->InvokeRepeating(&Ticker::Repeat, 0.0f, 0.1f);
    EXPECT_TRUE(t->IsInvoking(&Ticker::Once));
    t->CancelInvoke(&Ticker::Once);
    EXPECT_FALSE(t->IsInvoking(&Ticker::Once));
    test::RunFrames(*e, 30, 0.05f);
    EXPECT_EQ(t->once, 0);
    // 30 frames of 0.05 s are 1.5 s, about 15 runs, so the bound leaves room and only shows that
    // the other timer was kept.
    EXPECT_GT(t->repeated, 10);
}

TEST(FrameLoop, HandlesReadEmptyOnceTheObjectIsDestroyed) {
    auto e = test::MakeEngine();
    GameObject* parent = e->CreateGameObject("parent");
    GameObject* child = e->CreateGameObject("child", parent);
    auto* t = child->AddComponent<Ticker>();
    Ref<GameObject> parentRef(parent), childRef(child);
    Ref<Ticker> compRef(t);
    e->Destroy(parent);
    EXPECT_TRUE(parentRef);  // destroy is deferred to the end of the frame
    e->RunFrame(0.01f);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(compRef.get(), nullptr);

    GameObject* later = e->CreateGameObject("later");
    Ref<GameObject> laterRef(later);
    e->Destroy(later, 0.5f);
    // 20 frames of 0.02 s reach 0.4 s, short of the 0.5 s delay; ten more reach 0.6 s and pass it.
    test::RunFrames(*e, 20, 0.02f);
    EXPECT_TRUE(laterRef);
    test::RunFrames(*e, 10, 0.02f);
    EXPECT_FALSE(laterRef);
}

class IGreeter {
public:
    virtual ~IGreeter() = default;
    virtual int Greet() = 0;
};

class Greeter : public Behaviour, public IGreeter {
public:
    int Greet() override { return 7; }
};

class OutsideGreeter : public IGreeter {
public:
    int Greet() override { return 0; }
};

TEST(FrameLoop, AnInterfaceIsFoundAndItsHandleReadsEmptyOnceTheObjectIsDestroyed) {
    auto e = test::MakeEngine();
    EXPECT_EQ(e->FindObjectOfType<IGreeter>(), nullptr);
    GameObject* go = e->CreateGameObject("greeter");
    auto* greeter = go->AddComponent<Greeter>();
    Ref<IGreeter> ref(e->FindObjectOfType<IGreeter>());
    // The IGreeter part can sit at another address than the Greeter object, so the pointer is
    // converted before comparing.
    ASSERT_EQ(ref.get(), static_cast<IGreeter*>(greeter));
    EXPECT_EQ(ref->Greet(), 7);
    OutsideGreeter outside;
    EXPECT_FALSE(Ref<IGreeter>(&outside)) << "not an engine object, so nothing tells it is gone";

    e->Destroy(go);
    e->RunFrame(0.01f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(e->FindObjectOfType<IGreeter>(), nullptr);
}

class Owner : public Behaviour {
public:
    int* hits = nullptr;
    void Hit(int n) { *hits += n; }
};

// Invoke(2) appends 1 and 3 to order and adds 2 to hits. After the owner is destroyed, Invoke(5)
// leaves hits at 2, while the two lambdas, which have no owner, run again and bring order to 4
// entries.
TEST(FrameLoop, EventsCallInOrderAndSkipListenersWhoseOwnerIsGone) {
    auto e = test::MakeEngine();
    Event<int> ev;
    std::vector<int> order;
    int hits = 0;
    ev.AddListener([&](int) { order.push_back(1); });
    auto* o = e->CreateGameObject("o")->AddComponent<Owner>();
    o->hits = &hits;
    ev.AddListener(o, &Owner::Hit);
    ev.AddListener([&](int) { order.push_back(3); });
    ev.Invoke(2);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(hits, 2);
    e->Destroy(&o->gameObject());
    e->RunFrame(0.0f);
    ev.Invoke(5);
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(order.size(), 4u);
}

TEST(FrameLoop, FindByNameTagAndType) {
    auto e = test::MakeEngine();
    GameObject* a = e->CreateGameObject("Car");
    a->tag = "Player";
    GameObject* wheel = e->CreateGameObject("Wheel", a);
    wheel->AddComponent<Ticker>();
    GameObject* hidden = e->CreateGameObject("Hidden");
    hidden->tag = "Player";
    hidden->SetActive(false);
    EXPECT_EQ(e->Find("Car"), a);
    EXPECT_EQ(e->Find("Car/Wheel"), wheel);
    EXPECT_EQ(e->Find("Hidden"), nullptr);
    EXPECT_EQ(e->FindGameObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(e->FindObjectOfType<Ticker>(), wheel->GetComponent<Ticker>());
    EXPECT_EQ(a->GetComponentInChildren<Ticker>(), wheel->GetComponent<Ticker>());

    // By a base class, earliest created first; inactive objects only when asked for.
    auto* hiddenOwner = hidden->AddComponent<Owner>();
    auto* shownOwner = e->CreateGameObject("Shown")->AddComponent<Owner>();
    EXPECT_EQ(e->FindObjectOfType<Owner>(), shownOwner);
    EXPECT_EQ(e->FindObjectOfType<Owner>(true), hiddenOwner);
    // The Ticker on Wheel and the shown Owner make 2; the Owner on the inactive object is the
    // third.
    EXPECT_EQ(e->FindObjectsOfType<Behaviour>().size(), 2u);
    EXPECT_EQ(e->FindObjectsOfType<Behaviour>(true).size(), 3u);
    e->Destroy(&shownOwner->gameObject());
    e->RunFrame(0.0f);
    EXPECT_EQ(e->FindObjectOfType<Owner>(), nullptr);
}

TEST(FrameLoop, RandomRangesExcludeTheIntegerUpperBound) {
    Random r(7);
    std::vector<int> seen(3, 0);
    for (int i = 0; i < 3000; ++i) {
        int v = r.Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        ++seen[v];
    }
    // An even spread gives about 1000 of the 3000 draws to each value, so 800 leaves room for
    // chance.
    for (int n : seen) EXPECT_GT(n, 800);
    // An empty range gives back its bound instead of failing.
    EXPECT_EQ(r.Range(4, 4), 4);
    for (int i = 0; i < 1000; ++i) {
        // Unlike the integer range, the float range is allowed to return its upper bound.
        float f = r.Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
}

}  // namespace
}  // namespace rh
