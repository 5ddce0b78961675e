#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/MeshFilter.h"
#include "tests/car/CarScene.h"
#include "vehicle/MyCarController.h"

namespace rh::test {
namespace {

// The one primitive an object's mesh is made of.
MeshPart PartOf(GameObject& o) {
    MeshFilter* f = o.GetComponent<MeshFilter>();
    EXPECT_TRUE(f && f->mesh.parts.size() == 1) << o.name;
    return f && f->mesh.parts.size() == 1 ? f->mesh.parts[0] : MeshPart{};
}

// Every car shares one wheel model sized per car: the drawn tyre must be the wheel that rolls,
// with its rim inside it.
TEST(CarWheels, EveryCarDrawsTheTyreItRollsOnWithItsRimInside) {
    for (int car = 0; car < 6; ++car) {
        CarScene s(car);
        MyCarController& c = s.controller();
        GameObject* meshes[] = {c.frontLeftMesh.get(), c.frontRightMesh.get(), c.rearLeftMesh.get(),
                                c.rearRightMesh.get()};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("car " + std::to_string(car) + ", wheel " + std::to_string(i));
            ASSERT_NE(meshes[i], nullptr);
            const MeshPart tyre = PartOf(*meshes[i]);
            EXPECT_EQ(tyre.shape, MeshShape::Cylinder);
            EXPECT_FLOAT_EQ(tyre.radius, s.wheel(i).radius());
            Transform* rim = meshes[i]->transform().Find("Rim");
            ASSERT_NE(rim, nullptr);
            const MeshPart r = PartOf(rim->gameObject());
            EXPECT_LT(r.radius, tyre.radius);
            EXPECT_GT(r.radius, 0.5f * tyre.radius);
        }
    }
}

}  // namespace
}  // namespace rh::test
