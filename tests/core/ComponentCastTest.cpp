#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// Interfaces sit after the component base, so each lives at its own offset in an object.
class ISteer {
public:
    virtual ~ISteer() = default;
    virtual int Steer() const = 0;
};
class IHonk {
public:
    virtual ~IHonk() = default;
    virtual int Honk() const = 0;
};

class Car : public Behaviour, public ISteer, public IHonk {
public:
    int Steer() const override { return 1; }
    int Honk() const override { return 2; }
    char pad[24] = {};
};
// The same interfaces in the other order, with a different layout in front of them.
class Truck : public Behaviour, public IHonk, public ISteer {
public:
    long load = 0;
    int Steer() const override { return 3; }
    int Honk() const override { return 4; }
};
class SportsCar : public Car {};
class Crate : public Behaviour {};
class Depot final : public Behaviour {};

TEST(ComponentCast, EveryClassGetsItsOwnAnswerForEveryTarget) {
    auto e = test::MakeEngine();
    GameObject* yard = e->CreateGameObject("yard");
    auto* car = yard->AddComponent<Car>();
    auto* truck = yard->AddComponent<Truck>();
    auto* sports = yard->AddComponent<SportsCar>();
    auto* crate = yard->AddComponent<Crate>();
    // Asked twice: the first answer is cast, the second comes from what was learned.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (Behaviour* b : {static_cast<Behaviour*>(car), static_cast<Behaviour*>(truck),
                             static_cast<Behaviour*>(sports), static_cast<Behaviour*>(crate)}) {
            SCOPED_TRACE(b->TypeName());
            EXPECT_EQ(b->As<ISteer>(), dynamic_cast<ISteer*>(b));
            EXPECT_EQ(b->As<IHonk>(), dynamic_cast<IHonk*>(b));
            EXPECT_EQ(b->As<Car>(), dynamic_cast<Car*>(b));
            EXPECT_EQ(b->As<Crate>(), dynamic_cast<Crate*>(b));
            if (auto* s = b->As<ISteer>()) EXPECT_EQ(s->Steer(), dynamic_cast<ISteer*>(b)->Steer());
        }
    }
    EXPECT_EQ(yard->GetComponent<IHonk>()->Honk(), 2);
    EXPECT_EQ(yard->GetComponents<ISteer>().size(), 3u);
    EXPECT_EQ(yard->GetComponents<Car>().size(), 2u);
}

TEST(ComponentCast, FindingByInterfaceReturnsTheObjectsOwnPart) {
    auto e = test::MakeEngine();
    auto* truck = e->CreateGameObject("truck")->AddComponent<Truck>();
    auto* car = e->CreateGameObject("car")->AddComponent<Car>();
    // The truck is older, so it is the one found; it must come back as its own interface.
    ASSERT_EQ(e->FindObjectOfType<ISteer>(), static_cast<ISteer*>(truck));
    EXPECT_EQ(e->FindObjectOfType<ISteer>()->Steer(), 3);
    e->DestroyImmediate(&truck->gameObject());
    ASSERT_EQ(e->FindObjectOfType<IHonk>(), static_cast<IHonk*>(car));
    EXPECT_EQ(e->FindObjectOfType<IHonk>()->Honk(), 2);
    // A class added after the first searches is still found.
    auto* later = e->CreateGameObject("later")->AddComponent<SportsCar>();
    const std::vector<Car*> cars = e->FindObjectsOfType<Car>();
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_EQ(cars[1], static_cast<Car*>(later));
}

TEST(ComponentCast, AFinalClassIsFoundByItsOwnListEarliestFirst) {
    auto e = test::MakeEngine();
    EXPECT_EQ(e->FindObjectOfType<Depot>(), nullptr);
    GameObject* hidden = e->CreateGameObject("hidden");
    auto* shut = hidden->AddComponent<Depot>();
    hidden->SetActive(false);
    auto* first = e->CreateGameObject("first")->AddComponent<Depot>();
    e->CreateGameObject("second")->AddComponent<Depot>();
    EXPECT_EQ(e->FindObjectOfType<Depot>(), first);
    EXPECT_EQ(e->FindObjectOfType<Depot>(true), shut);
    e->Destroy(&first->gameObject());  // on its way out: no longer found
    EXPECT_EQ(e->FindObjectOfType<Depot>()->gameObject().name, "second");
}

}  // namespace
}  // namespace rh
