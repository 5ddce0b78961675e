/*
 * Runs a test engine for a few frames and counts, per object name, how often each hook of its
 * components is called while components and objects are added, disabled and destroyed. Add creates
 * an object with one component and hands it the test's tally; the hooks then write to that shared
 * map under keys such as "u3.Update". The tests compare these counts, and the engine's own object
 * and update counts, with numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// Calls per component name and hook; outlives the engine and the components.
using Tally = std::map<std::string, int>;

class Counted : public Behaviour {
public:
    Tally* tally = nullptr;
    int order = 0;
    // A key that is not there yet starts at 0, so the first call makes it 1. The tally is used
    // without a null check, which works because no class here overrides Awake, OnEnable or Start:
    // nothing counts while AddComponent runs and the pointer is still null.
    void Count(const char* hook) { ++(*tally)[gameObject().name + "." + hook]; }
    int ExecutionOrder() const override { return order; }
    void OnDisable() override { Count("OnDisable"); }
    void OnDestroy() override { Count("OnDestroy"); }
};

class Updates : public Counted {
public:
    void Update() override { Count("Update"); }
};

class FixedUpdates : public Counted {
public:
    void FixedUpdate() override { Count("FixedUpdate"); }
};

// Has an Update override only through its base class, and must still be called and listed like
// Updates itself.
class InheritsUpdate : public Updates {};

class NoHooks : public Counted {};

template <class T>
T* Add(Engine& e, Tally& tally, const std::string& name, int order = 0,
       GameObject* parent = nullptr) {
    auto* c = e.CreateGameObject(name, parent)->AddComponent<T>();
    c->tally = &tally;
    c->order = order;
    return c;
}

TEST(FrameHooks, ComponentsWithAHookOfTheirOwnKeepBeingCalled) {
    Tally tally;
    auto e = test::MakeEngine();
    Add<Updates>(*e, tally, "updates");
    Add<FixedUpdates>(*e, tally, "fixed");
    Add<InheritsUpdate>(*e, tally, "inherits");
    Add<NoHooks>(*e, tally, "none");
    test::RunFrames(*e, 5, 0.02f);  // one fixed step a frame
    EXPECT_EQ(tally["updates.Update"], 5);
    EXPECT_EQ(tally["inherits.Update"], 5);
    EXPECT_EQ(tally["fixed.FixedUpdate"], 5);
    EXPECT_EQ(tally["fixed.Update"] + tally["updates.FixedUpdate"] + tally["none.Update"], 0);
}

// Seven components run one frame, some are taken out, and three more frames follow. An untouched
// one counts 1 + 3 = 4 updates, one passed to Destroy counts 1 + 1 = 2, and one whose object goes
// through DestroyImmediate stays at 1. In the last case index 6 is the component with order -5.
TEST(FrameHooks, TakingComponentsOutLeavesEveryOtherOneCalled) {
    struct Case {
        const char* what;
        std::vector<int> destroyComponent;  // Destroy(component): goes at the end of a frame
        std::vector<int> destroyObject;     // DestroyImmediate between frames
    } cases[] = {
        {"first and last", {0, 5}, {}},
        {"middle ones", {2, 3}, {}},
        {"objects and components mixed", {1}, {4}},
        {"the one that went in front", {6}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tally tally;
        auto e = test::MakeEngine();
        std::vector<Updates*> all;
        for (int i = 0; i < 6; ++i) all.push_back(Add<Updates>(*e, tally, "u" + std::to_string(i)));
        // Earlier in execution order, so it is put in front of the others.
        all.push_back(Add<Updates>(*e, tally, "u6", -5));
        test::RunFrames(*e, 1);
        for (int i : c.destroyComponent) e->Destroy(all[size_t(i)]);
        // The object is reached through the component pointer, so an index must not appear twice
        // in this list: the second pass would use a component that is already destroyed.
        for (int i : c.destroyObject) e->DestroyImmediate(&all[size_t(i)]->gameObject());
        test::RunFrames(*e, 3);
        for (int i = 0; i < 7; ++i) {
            const std::string id = "u" + std::to_string(i);
            int expected = 4;
            for (int d : c.destroyComponent)
                if (d == i) expected = 2;  // it still saw the frame at whose end it went
            for (int d : c.destroyObject)
                if (d == i) expected = 1;
            EXPECT_EQ(tally[id + ".Update"], expected) << id;
        }
    }
}

// An even i loses its root, and the child with it; a multiple of 3 has its child destroyed
// directly. For i = 6 both are asked for, for i = 3 only the child, for i = 2 the child goes along
// with its root, and i = 1 keeps both. That makes 20 roots and 27 children, so dead ends at 47 and
// 33 of the 80 components remain.
TEST(FrameHooks, ABatchOfDestroysRunsEachHookOnceAndKeepsTheRest) {
    Tally tally;
    auto e = test::MakeEngine();
    std::vector<GameObject*> roots, children;
    for (int i = 0; i < 40; ++i) {
        roots.push_back(&Add<NoHooks>(*e, tally, "root" + std::to_string(i))->gameObject());
        children.push_back(
            &Add<NoHooks>(*e, tally, "child" + std::to_string(i), 0, roots.back())->gameObject());
    }
    test::RunFrames(*e, 1);
    const size_t before = e->ObjectCount();
    std::vector<bool> rootDies(40), childDies(40);
    for (int i = 0; i < 40; ++i) {
        rootDies[size_t(i)] = i % 2 == 0;
        childDies[size_t(i)] = rootDies[size_t(i)] || i % 3 == 0;
        if (rootDies[size_t(i)]) e->Destroy(roots[size_t(i)]);
        if (i % 3 == 0) e->Destroy(children[size_t(i)]);  // some under a dying root too
    }
    test::RunFrames(*e, 1);  // every destroy of the frame goes in one pass

    size_t dead = 0;
    for (int i = 0; i < 40; ++i) {
        for (auto [name, dies] :
             {std::pair{"root" + std::to_string(i), bool(rootDies[size_t(i)])},
              std::pair{"child" + std::to_string(i), bool(childDies[size_t(i)])}}) {
            EXPECT_EQ(tally[name + ".OnDisable"], dies ? 1 : 0) << name;
            EXPECT_EQ(tally[name + ".OnDestroy"], dies ? 1 : 0) << name;
            EXPECT_EQ(e->Find(name) != nullptr, !dies) << name;
            dead += dies;
        }
    }
    EXPECT_EQ(e->ObjectCount(), before - dead);
    EXPECT_EQ(e->FindObjectsOfType<NoHooks>().size(), 80 - dead);

    // The survivors' places were renumbered: destroying one late in the list takes that one.
    e->DestroyImmediate(roots[37]);
    EXPECT_EQ(e->Find("root37"), nullptr);
    EXPECT_EQ(e->Find("child37"), nullptr);
    EXPECT_NE(e->Find("root39"), nullptr);
    EXPECT_EQ(e->ObjectCount(), before - dead - 2);
}

TEST(FrameHooks, OnlyClassesWithAHookOfTheirOwnAreListed) {
    struct Case {
        const char* what;
        bool enabled, active;
    } cases[] = {{"enabled", true, true}, {"disabled", false, true}, {"inactive", true, false}};
    Tally tally;
    auto e = test::MakeEngine();
    const size_t updatesBefore = e->UpdateCount(), fixedBefore = e->FixedUpdateCount();
    for (const Case& c : cases) {
        for (int i = 0; i < 20; ++i) {
            Counted* none = Add<NoHooks>(*e, tally, std::string(c.what) + std::to_string(i));
            none->SetEnabled(c.enabled);
            none->gameObject().SetActive(c.active);
        }
        Add<Updates>(*e, tally, std::string(c.what) + " updates")->SetEnabled(c.enabled);
        Add<InheritsUpdate>(*e, tally, std::string(c.what) + " inherits")
            ->gameObject()
            .SetActive(c.active);
        Add<FixedUpdates>(*e, tally, std::string(c.what) + " fixed")->SetEnabled(c.enabled);
    }
    // Listed from the start, and still after frames in which the silent ones never ran.
    for (int frames : {0, 5}) {
        SCOPED_TRACE(frames);
        test::RunFrames(*e, frames, 0.02f);
        // Each case adds one Updates and one InheritsUpdate, so three cases give 6, and one
        // FixedUpdates each gives 3. Disabled and inactive components stay in the count, and the
        // 60 NoHooks never enter it.
        EXPECT_EQ(e->UpdateCount() - updatesBefore, 6u);
        EXPECT_EQ(e->FixedUpdateCount() - fixedBefore, 3u);
    }
    EXPECT_EQ(tally["enabled updates.Update"], 5);
    EXPECT_EQ(tally["disabled updates.Update"], 0);
    EXPECT_EQ(tally["enabled fixed.FixedUpdate"], 5);
}

// A destroy hook that takes another object of the same batch at once finds it already going.
class DestroysOther : public Counted {
public:
    GameObject* other = nullptr;
    void OnDestroy() override {
        Count("OnDestroy");
        // Runs while the engine is still destroying the batch that this component belongs to. The
        // pointer is passed on unchecked, so the test sets it beforehand.
        engine().DestroyImmediate(other);
    }
};

TEST(FrameHooks, ADestroyHookThatDestroysPartOfItsBatchRunsEachHookOnce) {
    Tally tally;
    auto e = test::MakeEngine();
    GameObject* root = e->CreateGameObject("root");
    auto* first = Add<DestroysOther>(*e, tally, "first", 0, root);
    auto* second = Add<NoHooks>(*e, tally, "second", 0, root);
    auto* outside = Add<NoHooks>(*e, tally, "outside");
    first->other = &second->gameObject();
    test::RunFrames(*e, 1);
    const size_t before = e->ObjectCount();
    // Takes root, first and second, hence the 3 below. The second object is reached twice, through
    // root and through the hook of first, and still gets one OnDisable and one OnDestroy.
    e->DestroyImmediate(root);
    EXPECT_EQ(tally["first.OnDestroy"], 1);
    EXPECT_EQ(tally["second.OnDestroy"], 1);
    EXPECT_EQ(tally["second.OnDisable"], 1);
    EXPECT_EQ(e->ObjectCount(), before - 3);
    EXPECT_EQ(e->Find("outside"), &outside->gameObject());
    test::RunFrames(*e, 1);
}

}  // namespace
}  // namespace rh
