// Physics cost on the largest road: 609 pieces of four static boxes each (road, two rails, a
// prop), 609 coin triggers and one car on four wheels driving down it.
//   BM_PhysicsStep       one physics step (take in writes, wheels, Bullet, write back, triggers)
//   BM_CoinSensors       609 range sensors asked for their nearest object once each, as the coin
//                        sensors do every frame while they wait
//   BM_LevelPhysicsStep  one fixed step of the real level 150 once steady: the rotators turn
//                        (1,100 of them, some through kinematic bodies), then the physics steps
// Each reports the median and the spread (p10, p90) of its repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "app/GameSetup.h"
#include "bench/FrameStats.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/WheelCollider.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/TestEngine.h"
#include "track/WNDRotator.h"

namespace {

using namespace rh;

constexpr int kPieces = 609;
constexpr float kPieceLength = 50.0f;

void StaticBox(Engine& e, const Vector3& pos, const Vector3& size) {
    GameObject* go = e.CreateGameObject("Box");
    go->transform().SetPosition(pos);
    go->AddComponent<BoxCollider>()->SetSize(size);
}

struct Road {
    std::unique_ptr<Engine> engine;
    PhysicsWorld* world = nullptr;
    Rigidbody* car = nullptr;
    std::array<WheelCollider*, 4> wheels{};
    std::vector<RangeSensor*> sensors;

    explicit Road(bool withSensors) {
        Settings s;
        s.Set("headless", "1");
        s.Set("quiet", "1");
        engine = CreateGameEngine(s);
        world = engine->System<PhysicsWorld>();
        Engine& e = *engine;
        for (int i = 0; i < kPieces; ++i) {
            const float z = float(i) * kPieceLength;
            StaticBox(e, {0, -0.5f, z}, {20, 1, kPieceLength});
            StaticBox(e, {-10, 0.5f, z}, {0.5f, 1, kPieceLength});
            StaticBox(e, {10, 0.5f, z}, {0.5f, 1, kPieceLength});
            // Props stand beside the lane the car drives in.
            StaticBox(e, {(i % 2 ? 1.0f : -1.0f) * (5.0f + float(i % 3)), 1.0f, z + 10.0f},
                      {2, 2, 2});
            GameObject* coin = e.CreateGameObject("Coin");
            coin->tag = "Coin";
            coin->transform().SetPosition({0, 1.5f, z + 25.0f});
            auto* c = coin->AddComponent<SphereCollider>();
            c->SetTrigger(true);
            if (withSensors) {
                GameObject* sensor = e.CreateGameObject("Sensor");
                sensor->transform().SetPosition({float(i % 10) - 5.0f, 5.95f, z});
                auto* rs = sensor->AddComponent<RangeSensor>();
                rs->SetRange(2.5f);
                rs->SetLayerMask(1);
                sensors.push_back(rs);
            }
        }
        BuildCar(e);
        // Settle, then get the car rolling.
        for (int i = 0; i < 50; ++i) Step();
    }

    void BuildCar(Engine& e) {
        GameObject* go = e.CreateGameObject("Car");
        go->SetLayer(8);
        go->transform().SetPosition({0, 1.0f, 5.0f});
        go->AddComponent<BoxCollider>()->SetSize({1.8f, 0.6f, 4.0f});
        car = go->AddComponent<Rigidbody>();
        car->SetMass(1200.0f);
        car->SetCenterOfMass({0, -0.2f, 0});
        const Vector3 mounts[4] = {
            {-0.8f, -0.2f, 1.3f}, {0.8f, -0.2f, 1.3f}, {-0.8f, -0.2f, -1.3f}, {0.8f, -0.2f, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            GameObject* w = e.CreateGameObject("Wheel", go);
            w->transform().SetLocalPosition(mounts[i]);
            wheels[i] = w->AddComponent<WheelCollider>();
            wheels[i]->SetRadius(0.4f);
        }
    }

    void Step() {
        // Cruise at about 25 units per second so the car keeps crossing coins.
        const float speed = glm::dot(car->velocity(), car->transform().forward());
        for (auto* w : wheels) w->SetMotorTorque(speed < 25.0f ? 600.0f : 0.0f);
        world->BeforeFixedStep();
        world->FixedStep(0.02f);
        world->AfterFixedStep();
    }
};

using bench::Percentile;

void BM_PhysicsStep(benchmark::State& state) {
    Road road(false);
    for (auto _ : state) road.Step();
    state.counters["carZ"] = road.car->position().z;
}
BENCHMARK(BM_PhysicsStep)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000)
    ->Repetitions(15)
    ->ComputeStatistics("p10", [](const std::vector<double>& v) { return Percentile(v, 0.1); })
    ->ComputeStatistics("p90", [](const std::vector<double>& v) { return Percentile(v, 0.9); })
    ->ReportAggregatesOnly(true);

void BM_CoinSensors(benchmark::State& state) {
    Road road(true);
    int found = 0;
    for (auto _ : state) {
        road.Step();
        for (RangeSensor* s : road.sensors) found += s->Nearest() != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.counters["sensorsPerFrame"] = double(road.sensors.size());
}
BENCHMARK(BM_CoinSensors)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(9)
    ->ComputeStatistics("p10", [](const std::vector<double>& v) { return Percentile(v, 0.1); })
    ->ComputeStatistics("p90", [](const std::vector<double>& v) { return Percentile(v, 0.9); })
    ->ReportAggregatesOnly(true);

void BM_LevelPhysicsStep(benchmark::State& state) {
    test::TempDir data;
    Settings s;
    s.Set("headless", "1");
    s.Set("quiet", "1");
    s.Set("seed", "150");
    s.Set("data-dir", data.str());
    std::unique_ptr<Engine> engine = CreateGameEngine(s);
    engine->System<PlayerPrefs>()->SetInt("Level", 150);
    if (!engine->LoadSceneNow(1)) {
        state.SkipWithError("scene 1 did not load");
        return;
    }
    for (int i = 0; i < 35 * 60; ++i) engine->RunFrame(1.0f / 60.0f);  // every coin placed
    auto* world = engine->System<PhysicsWorld>();
    const std::vector<WNDRotator*> rotators = engine->FindObjectsOfType<WNDRotator>();
    const float h = engine->time().fixedDeltaTime;
    for (auto _ : state) {
        for (WNDRotator* r : rotators) r->FixedUpdate();
        world->BeforeFixedStep();
        world->FixedStep(h);
        world->AfterFixedStep();
    }
    state.counters["rotators"] = double(rotators.size());
    state.counters["objects"] = double(engine->ObjectCount());
}
BENCHMARK(BM_LevelPhysicsStep)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500)
    ->Repetitions(9)
    ->ComputeStatistics("p10", [](const std::vector<double>& v) { return Percentile(v, 0.1); })
    ->ComputeStatistics("p90", [](const std::vector<double>& v) { return Percentile(v, 0.9); })
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
