#include <gtest/gtest.h>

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
    struct Case {
        Vector3 deg;
    } cases[] = {{{10, 20, 30}}, {{0, 180, 0}}, {{350, 45, 5}}, {{30, 270, 120}}};
    for (auto& c : cases) {
        Vector3 back = ToEulerDegrees(EulerDegrees(c.deg));
        ExpectNear(EulerDegrees(back) * Forward(), EulerDegrees(c.deg) * Forward());
        ExpectNear(EulerDegrees(back) * Up(), EulerDegrees(c.deg) * Up());
    }
    ExpectNear(ToEulerDegrees(EulerDegrees(10, 20, 30)), {10, 20, 30}, 1e-3f);
}

TEST(Transform, HierarchyDirectionsAndLookAt) {
    auto e = test::MakeEngine();
    GameObject* parent = e->CreateGameObject("parent");
    GameObject* child = e->CreateGameObject("child", parent);
    parent->transform().SetPosition({0, 0, 50});
    parent->transform().SetRotation(EulerDegrees(0, 180, 0));
    child->transform().SetLocalPosition({21, 0, 0});
    ExpectNear(child->transform().position(), {-21, 0, 50});
    ExpectNear(child->transform().forward(), {0, 0, -1});
    ExpectNear(child->transform().InverseTransformDirection({0, 0, 1}), {0, 0, -1});
    ExpectNear(child->transform().TransformDirection({1, 0, 0}), {-1, 0, 0});

    // Re-parenting keeps the world pose.
    child->transform().SetParent(nullptr);
    ExpectNear(child->transform().position(), {-21, 0, 50});

    GameObject* cam = e->CreateGameObject("cam");
    cam->transform().SetPosition({0, 5, -10});
    cam->transform().LookAt({0, 5, 10});
    ExpectNear(cam->transform().forward(), {0, 0, 1});
    cam->transform().LookAt({10, 5, -10});
    ExpectNear(cam->transform().forward(), {1, 0, 0});
    ExpectNear(cam->transform().up(), {0, 1, 0});

    GameObject* spin = e->CreateGameObject("spin");
    spin->transform().Rotate({0, 45, 0});
    spin->transform().Rotate({0, 45, 0});
    ExpectNear(spin->transform().forward(), {1, 0, 0});
}

}  // namespace
}  // namespace rh
