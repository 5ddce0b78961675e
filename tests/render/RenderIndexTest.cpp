/*
 * Runs the render system without a window and checks which renderers a frame gathers from a long
 * road that lies mostly out of the camera's view. Frame fills a scene as a drawn frame would, and
 * ItemOf looks a renderer up in it. New and settled renderers are kept apart by the index, and
 * Settle runs enough frames to reach the second state. The tests then move, turn, disable or
 * destroy pieces and compare the gathered items with the objects' present state.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderIndex.h"
#include "platform/render/RenderSystem.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// The pieces' centres run from z = 0 to 999 * 6 = 5994, so the camera at 3000 stands over piece
// 500. Tests pick a piece by its distance ahead as kCameraZ / kLength plus a count.
constexpr int kPieces = 1000;
constexpr float kLength = 6.0f;
constexpr float kCameraZ = 3000.0f;

// A road of pieces along +Z and a camera in its middle looking down the road; the index is
// looked at headless, through what a frame of 1280 x 720 would gather.
class RenderIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = test::MakeEngine();
        render = engine->System<RenderSystem>();
        ASSERT_NE(render, nullptr);
        for (int i = 0; i < kPieces; ++i) pieces.push_back(Piece({0, -0.3f, float(i) * kLength}));
        GameObject* cam = engine->CreateGameObject("Main Camera");
        cam->AddComponent<Camera>()->farClipPlane = 300.0f;
        cam->transform().SetPosition({0, 4, kCameraZ});
        cam->transform().LookAt({0, 1, kCameraZ + 12});
        camera = cam->GetComponent<Camera>();
    }
    MeshRenderer* Piece(const Vector3& at) {
        GameObject* go = engine->CreateGameObject("Piece");
        go->transform().SetPosition(at);
        go->AddComponent<MeshFilter>()->SetMesh(Mesh::Box({8, 0.6f, kLength - 0.1f}));
        return go->AddComponent<MeshRenderer>();
    }
    RenderScene Frame() {
        RenderScene scene;
        render->Gather(scene, 1280, 720);
        return scene;
    }
    // Frames until every still renderer has settled into the grid.
    void Settle() {
        for (int i = 0; i <= RenderIndex::kSettleFrames; ++i) Frame();
    }
    // The result points into s.items, so it is good only while that scene lives and is not
    // refilled.
    static const RenderScene::Item* ItemOf(const RenderScene& s, const MeshRenderer* r) {
        for (const auto& item : s.items)
            if (item.renderer == r) return &item;
        return nullptr;
    }
    // Judges the centre point alone: a piece with its centre on the screen must be gathered, while
    // one that only reaches in with an edge is not counted. The far limit of 300 is the clip
    // distance set in SetUp.
    bool InView(const Vector3& p) const {
        const Vector3 s = camera->WorldToScreenPoint(p, {1280, 720});
        return s.x >= 0 && s.x <= 1280 && s.y >= 0 && s.y <= 720 && s.z > 0.3f && s.z < 300;
    }

    std::unique_ptr<Engine> engine;
    RenderSystem* render = nullptr;
    Camera* camera = nullptr;
    std::vector<MeshRenderer*> pieces;
};

TEST_F(RenderIndexTest, OnlyRenderersNearTheViewAreGatheredAndNoneInViewIsMissed) {
    for (bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled in the grid" : "just added");
        if (settled) Settle();
        const RenderScene s = Frame();
        int inView = 0;
        for (MeshRenderer* p : pieces) {
            if (!InView(p->transform().position())) continue;
            ++inView;
            EXPECT_NE(ItemOf(s, p), nullptr) << "piece at z " << p->transform().position().z;
        }
        // Shows that the loop did check pieces; about 50 at most fit into the 300 units ahead.
        EXPECT_GT(inView, 20);
        if (settled) {
            EXPECT_LT(s.items.size(), size_t(kPieces) / 8);  // not the whole road
        }
    }
    EXPECT_EQ(render->index().settledCount(), size_t(kPieces));
}

TEST_F(RenderIndexTest, RenderersAreListedOnlyWhileEnabledAndActive) {
    struct Case {
        const char* what;
        void (*change)(Engine&, MeshRenderer&);
        bool listed;
    } cases[] = {
        {"enabled", [](Engine&, MeshRenderer&) {}, true},
        {"renderer off", [](Engine&, MeshRenderer& r) { r.SetEnabled(false); }, false},
        {"object inactive", [](Engine&, MeshRenderer& r) { r.gameObject().SetActive(false); },
         false},
        {"off and on again",
         [](Engine&, MeshRenderer& r) {
             r.SetEnabled(false);
             r.SetEnabled(true);
         },
         true},
        {"destroyed", [](Engine& e, MeshRenderer& r) { e.DestroyImmediate(&r.gameObject()); },
         false},
    };
    Settle();
    const MeshRenderer* neighbour = pieces[size_t(kCameraZ / kLength) + 3];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshRenderer* r = Piece({0, -0.3f, kCameraZ + 20});
        Frame();
        // Counted with the new piece in place, so a case that takes it out must leave exactly one
        // fewer.
        const size_t listed = render->index().size();
        c.change(*engine, *r);
        const RenderScene s = Frame();
        EXPECT_EQ(ItemOf(s, r) != nullptr, c.listed);
        EXPECT_EQ(render->index().size(), c.listed ? listed : listed - 1);
        EXPECT_NE(ItemOf(s, neighbour), nullptr);  // the slot taken over stays right
        // A piece that is still listed would count in the next case. After the destroyed case r is
        // dangling: ItemOf only compares the pointer, and this line leaves it alone.
        if (c.listed) engine->DestroyImmediate(&r->gameObject());
    }
}

TEST_F(RenderIndexTest, ARendererThatMovesIsDrawnWhereItIsNow) {
    Settle();
    MeshRenderer* far = pieces[20];  // behind the camera
    MeshRenderer* near = pieces[size_t(kCameraZ / kLength) + 5];
    const Vector3 ahead(0, -0.3f, kCameraZ + 40);
    far->transform().SetPosition(ahead);
    near->transform().SetPosition({0, -0.3f, 120});
    // A settled renderer far from the view is looked at again within a few frames.
    const int bound = kPieces / RenderIndex::kChecksPerFrame + 2;
    const RenderScene::Item* found = nullptr;
    // Declared outside the loop because found points into it; the loop stops before another Frame
    // would replace the items.
    RenderScene s;
    // The bound is one round of checks over all the pieces: with 64 checks a frame, say, it would
    // be 1000 / 64 + 2 = 17 frames.
    for (int i = 0; i < bound && !found; ++i) {
        s = Frame();
        found = ItemOf(s, far);
    }
    ASSERT_NE(found, nullptr);
    // Column 3 of the model matrix is the translation.
    EXPECT_EQ(Vector3(found->model[3]), ahead);
    const RenderScene::Item* gone = ItemOf(s, near);
    // The piece may still be listed, but only at its new place, which is behind the camera.
    EXPECT_TRUE(!gone || Vector3(gone->model[3]).z == 120.0f);
}

TEST_F(RenderIndexTest, SpinningAndReshapedRenderersStaySettledAndCurrent) {
    Settle();
    MeshRenderer* fan = pieces[size_t(kCameraZ / kLength) + 4];
    const Mesh round = Mesh::Of({MeshShape::Cylinder});
    for (int i = 0; i < 40; ++i) {
        fan->transform().Rotate({0, 0, 9});
        const RenderScene s = Frame();
        const RenderScene::Item* item = ItemOf(s, fan);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->model, fan->transform().localToWorldMatrix());
    }
    EXPECT_EQ(render->index().settledCount(), size_t(kPieces));
    fan->gameObject().GetComponent<MeshFilter>()->SetMesh(round);
    const RenderScene s = Frame();
    ASSERT_NE(ItemOf(s, fan), nullptr);
    // Compares addresses: MeshFor has to hand out the same mesh for equal descriptions, and the
    // item must have dropped the box for it.
    EXPECT_EQ(ItemOf(s, fan)->mesh, &render->MeshFor(round));
}

// Logs turning on shafts all down the road, as the rotators of a long level turn them: they
// settle like still pieces, and those in view are drawn where they are now.
TEST_F(RenderIndexTest, RenderersTurningAboutAPivotSettleAndStayCurrent) {
    std::vector<GameObject*> shafts;
    std::vector<MeshRenderer*> logs;
    for (int i = 0; i < kPieces; i += 4) {
        GameObject* shaft = engine->CreateGameObject("Shaft");
        shaft->transform().SetPosition({0, 2, float(i) * kLength});
        // This position is replaced by the local one below, set once the shaft is the parent, so
        // the log circles 5 units from the shaft.
        MeshRenderer* log = Piece({0, 2, float(i) * kLength});
        log->transform().SetParent(&shaft->transform());
        log->transform().SetLocalPosition({0, 5, 0});  // the pivot is off the log's centre
        shafts.push_back(shaft);
        logs.push_back(log);
    }
    const auto turn = [&] {
        for (GameObject* s : shafts) s->transform().Rotate({0, 0, 7});
        return Frame();
    };
    for (int i = 0; i < 4 * RenderIndex::kSettleFrames; ++i) turn();
    EXPECT_EQ(render->index().settledCount(), render->index().size());
    // 60 turns of 7 degrees make 420, so each log goes more than once round, through heights from
    // y = -3 to 7.
    for (int i = 0; i < 60; ++i) {
        const RenderScene s = turn();
        EXPECT_LT(s.items.size(), size_t(kPieces) / 8);
        for (MeshRenderer* log : logs) {
            if (!InView(log->transform().position())) continue;
            const RenderScene::Item* item = ItemOf(s, log);
            ASSERT_NE(item, nullptr) << "log at z " << log->transform().position().z;
            EXPECT_EQ(item->model, log->transform().localToWorldMatrix());
        }
    }
}

}  // namespace
}  // namespace rh
