/*
 * Checks the conventions of rotations and the behaviour of transforms in a parent and child tree.
 * The first test fixes which way positive angles turn, and the second works through poses whose
 * results can be found by hand. The third compares two equal chains of objects in one engine, to
 * show that a world pose read earlier never outlives a change above it. The first two allow for
 * rounding, while the third demands equal bits.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/core/Engine.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, EulerDegreesFollowTheWorldAxes) {
    // +90 about Y turns forward (+Z) to the right (+X); +90 about X tips forward down.
    ExpectNear(EulerDegrees(0, 90, 0) * Forward(), Right());
    ExpectNear(EulerDegrees(90, 0, 0) * Forward(), -Up());
    ExpectNear(EulerDegrees(0, 0, 90) * Right(), Up());
    // Different angle triples can describe the same rotation, so the round trip is not compared
    // angle by angle. It is judged by where it takes two axes, which together fix a rotation.
    struct Case {
        Vector3 deg;
    } cases[] = {{{10, 20, 30}}, {{0, 180, 0}}, {{350, 45, 5}}, {{30, 270, 120}}};
    for (auto& c : cases) {
        Vector3 back = ToEulerDegrees(EulerDegrees(c.deg));
        ExpectNear(EulerDegrees(back) * Forward(), EulerDegrees(c.deg) * Forward());
        ExpectNear(EulerDegrees(back) * Up(), EulerDegrees(c.deg) * Up());
    }
    // For these moderate angles the triple itself comes back, within a wider tolerance because the
    // conversion loses some precision.
    ExpectNear(ToEulerDegrees(EulerDegrees(10, 20, 30)), {10, 20, 30}, 1e-3f);
}

TEST(Transform, HierarchyDirectionsAndLookAt) {
    auto e = test::MakeEngine();
    GameObject* parent = e->CreateGameObject("parent");
    GameObject* child = e->CreateGameObject("child", parent);
    parent->transform().SetPosition({0, 0, 50});
    parent->transform().SetRotation(EulerDegrees(0, 180, 0));
    child->transform().SetLocalPosition({21, 0, 0});
    // Half a turn about Y takes the local (21, 0, 0) to (-21, 0, 0), and the parent's position
    // adds 50 on Z.
    ExpectNear(child->transform().position(), {-21, 0, 50});
    ExpectNear(child->transform().forward(), {0, 0, -1});
    ExpectNear(child->transform().InverseTransformDirection({0, 0, 1}), {0, 0, -1});
    ExpectNear(child->transform().TransformDirection({1, 0, 0}), {-1, 0, 0});

    // Re-parenting keeps the world pose.
    child->transform().SetParent(nullptr);
    // SetParent keeps the world pose unless its second argument is false. The local position must
    // therefore have been worked out anew from the old parent.
    ExpectNear(child->transform().position(), {-21, 0, 50});

    GameObject* cam = e->CreateGameObject("cam");
    cam->transform().SetPosition({0, 5, -10});
    // The argument is a point in the world, not a direction: from (0, 5, -10) to (0, 5, 10) the
    // way is straight along +Z.
    cam->transform().LookAt({0, 5, 10});
    ExpectNear(cam->transform().forward(), {0, 0, 1});
    cam->transform().LookAt({10, 5, -10});
    ExpectNear(cam->transform().forward(), {1, 0, 0});
    ExpectNear(cam->transform().up(), {0, 1, 0});

    GameObject* spin = e->CreateGameObject("spin");
    spin->transform().Rotate({0, 45, 0});
    // Turns add up: twice 45 degrees about Y brings forward onto +X.
    spin->transform().Rotate({0, 45, 0});
    ExpectNear(spin->transform().forward(), {1, 0, 0});
}

// The world pose is kept between reads: every change above a transform must reach it. Each
// case runs on two like chains, one read before the change (its reads kept) and one read only
// after; they must agree to the bit.
TEST(Transform, KeptWorldReadsFollowEveryChangeAbove) {
    struct Chain {
        GameObject* top;
        GameObject* mid;
        GameObject* leaf;
        GameObject* other;
    };
    // Turns, offsets and an uneven scale are mixed on purpose, so that a stale value at one level
    // shows up in the leaf. The objects belong to the engine; a Chain only points to them.
    auto build = [](Engine& e) {
        Chain c;
        c.top = e.CreateGameObject("top");
        c.mid = e.CreateGameObject("mid", c.top);
        c.leaf = e.CreateGameObject("leaf", c.mid);
        c.other = e.CreateGameObject("other");
        c.top->transform().SetLocalPosition({3, -2, 7});
        c.top->transform().SetLocalRotation(EulerDegrees(10, 40, -5));
        c.mid->transform().SetLocalPosition({0, 1.5f, 4});
        c.mid->transform().SetLocalScale({2, 1, 0.5f});
        c.leaf->transform().SetLocalPosition({-1, 0, 2});
        c.leaf->transform().SetLocalRotation(EulerDegrees(0, 75, 20));
        c.other->transform().SetLocalPosition({9, 9, 9});
        c.other->transform().SetLocalRotation(EulerDegrees(30, 0, 0));
        return c;
    };
    struct Case {
        const char* what;
        // A plain function pointer is enough here because the lambdas capture nothing and reach
        // the objects through the Chain.
        void (*change)(Chain&);
    } cases[] = {
        {"top moved",
         [](Chain& c) {
             c.top->transform().SetLocalPosition({-4, 0, 1});
         }},
        {"top turned",
         [](Chain& c) {
             c.top->transform().Rotate({0, 1, 0}, 33.0f);
         }},
        {"mid scaled",
         [](Chain& c) {
             c.mid->transform().SetLocalScale({1, 3, 1});
         }},
        {"mid posed in the world",
         [](Chain& c) {
             c.mid->transform().SetPositionAndRotation({1, 2, 3}, EulerDegrees(5, 6, 7));
         }},
        {"leaf moved to another parent, world pose kept",
         [](Chain& c) { c.leaf->transform().SetParent(&c.other->transform()); }},
        {"leaf moved to another parent, local pose kept",
         [](Chain& c) { c.leaf->transform().SetParent(&c.other->transform(), false); }},
        {"mid moved to another parent",
         [](Chain& c) { c.mid->transform().SetParent(&c.other->transform(), false); }},
        {"leaf's new parent turned after the move",
         [](Chain& c) {
             c.leaf->transform().SetParent(&c.other->transform(), false);
             // The read comes between the move and the turn, so a pose kept under the new parent
             // has to be dropped as well, not just the one from before the move.
             c.leaf->transform().position();
             c.other->transform().SetLocalRotation(EulerDegrees(0, 0, 50));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto e = test::MakeEngine();
        Chain read = build(*e), fresh = build(*e);
        // These results are thrown away. Reading them makes the first chain keep its world pose
        // before the change, while the second chain has nothing to keep.
        for (GameObject* go : {read.mid, read.leaf}) {
            go->transform().position();
            go->transform().rotation();
            go->transform().lossyScale();
        }
        k.change(read);
        k.change(fresh);
        for (auto [a, b] : {std::pair{read.mid, fresh.mid}, std::pair{read.leaf, fresh.leaf}}) {
            // Compared exactly: a pose worked out late must go through the same arithmetic as one
            // worked out afresh, so any difference means a stale or differently built value.
            EXPECT_EQ(a->transform().position(), b->transform().position()) << a->name;
            EXPECT_EQ(a->transform().rotation(), b->transform().rotation()) << a->name;
            EXPECT_EQ(a->transform().lossyScale(), b->transform().lossyScale()) << a->name;
        }
        // And they moved at all, so the case tells something.
        EXPECT_NE(read.leaf->transform().position(), build(*e).leaf->transform().position());
    }
}

}  // namespace
}  // namespace rh
