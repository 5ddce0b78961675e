// Frame time in a 1280 x 720 window. Run under a display (xvfb-run for Mesa's software
// renderer); without one the benchmarks report an error and measure nothing.
//   BM_RoadSceneFrame  609 plain road boxes and a car, the camera following the car
//   BM_LevelWindow     the real offline level at 0, 50, 100 and 150, as the game's loop runs it
//                      (real frame time) from 6 s into the level; fps, the median and worst
//                      frame in ms, and how many renderers the index still treats as moving
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/GameSetup.h"
#include "bench/FrameStats.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"
#include "tests/support/TestEngine.h"

namespace {

using namespace rh;

constexpr int kPieces = 609;
constexpr float kPieceLength = 6.0f;

GameObject* Solid(Engine& e, const std::string& name, const MeshPart& part, Vector3 pos, Color c,
                  GameObject* parent = nullptr) {
    GameObject* go = e.CreateGameObject(name, parent);
    go->transform().SetLocalPosition(pos);
    go->AddComponent<MeshFilter>()->mesh = Mesh::Of(part);
    go->AddComponent<MeshRenderer>()->color = c;
    return go;
}

// The game's visual car when its template is there, else a car of primitives.
GameObject* Car(Engine& e) {
    if (const Template* t = e.assets().Load<Template>("CarDefs/Car 0"))
        if (GameObject* car = e.Instantiate(*t)) return car;
    GameObject* car =
        Solid(e, "Car", {MeshShape::Box, {1.8f, 0.7f, 3.6f}}, {0, 0.7f, 0}, {0.9f, 0.15f, 0.1f, 1});
    MeshPart wheel{MeshShape::Cylinder};
    wheel.radius = 0.35f;
    wheel.height = 0.3f;
    wheel.rotation = {0, 0, 90};
    for (float x : {-0.9f, 0.9f})
        for (float z : {-1.2f, 1.2f})
            Solid(e, "Wheel", wheel, {x, -0.35f, z}, {0.1f, 0.1f, 0.1f, 1}, car);
    return car;
}

std::unique_ptr<Engine> WindowEngine(const test::TempDir* data = nullptr) {
    Settings s;
    s.Set("quiet", "1");
    s.Set("width", "1280");
    s.Set("height", "720");
    s.Set("vsync", "0");
    if (data) {
        s.Set("seed", "150");
        s.Set("data-dir", data->str());
    }
    return CreateGameEngine(s);
}

void BM_RoadSceneFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    std::unique_ptr<Engine> engine = WindowEngine();
    Engine& e = *engine;
    auto* render = e.System<RenderSystem>();
    if (!render || render->headless()) {
        state.SkipWithError("no OpenGL 3.3 window");
        return;
    }
    const Color colours[] = {
        {0.95f, 0.75f, 0.2f, 1}, {0.3f, 0.6f, 0.95f, 1}, {0.6f, 0.4f, 0.9f, 1}};
    for (int i = 0; i < kPieces; ++i)
        Solid(e, "Road " + std::to_string(i), {MeshShape::Box, {8.0f, 0.6f, kPieceLength - 0.1f}},
              {0, -0.3f, i * kPieceLength}, colours[(i / 20) % 3]);
    GameObject* car = Car(e);
    GameObject* camGo = e.CreateGameObject("Main Camera");
    Camera* cam = camGo->AddComponent<Camera>();
    cam->farClipPlane = 300.0f;  // the fog has swallowed everything by then
    GameObject* sun = e.CreateGameObject("Sun");
    sun->transform().SetRotation(LookRotation(glm::normalize(Vector3(0.4f, -1.0f, 0.6f))));
    sun->AddComponent<Light>();

    float z = 0.0f;
    auto step = [&] {
        z += 0.5f;  // 30 m/s at 60 frames per second
        if (z > kPieces * kPieceLength) z = 0.0f;
        car->transform().SetPosition({0, 0.5f, z});
        camGo->transform().SetPosition({0, 4.0f, z - 9.0f});
        camGo->transform().LookAt({0, 1.0f, z + 4.0f});
        e.RunFrame(1.0f / 60.0f);
    };
    for (int i = 0; i < 10; ++i) step();  // meshes uploaded, caches warm
    for (auto _ : state) step();
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawn"] = render->stats().drawn;
    state.counters["culled"] = render->stats().culled;
}
BENCHMARK(BM_RoadSceneFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LevelWindow(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    test::TempDir data;
    std::unique_ptr<Engine> engine = WindowEngine(&data);
    auto* render = engine->System<RenderSystem>();
    if (!render || render->headless()) {
        state.SkipWithError("no OpenGL 3.3 window");
        return;
    }
    engine->System<PlayerPrefs>()->SetInt("Level", int(state.range(0)));
    if (!engine->LoadSceneNow(1)) {
        state.SkipWithError("scene 1 did not load");
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto frame = [&] {
        const auto now = Clock::now();
        engine->RunFrame(std::chrono::duration<float>(now - last).count());
        last = now;
    };
    // Six seconds of play in long frames first: most coin sensors have placed their coins, as
    // when a player is under way; then the road is built and meshes uploaded.
    while (engine->time().time < 6.0f) engine->RunFrame(0.1f);
    for (int i = 0; i < 30; ++i) frame();
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(bench::TimeMs(frame));
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["median_ms"] = bench::Percentile(ms, 0.5);
    state.counters["worst_ms"] = bench::Max(ms);
    state.counters["drawn"] = render->stats().drawn;
    state.counters["submitted"] = render->stats().submitted;
    state.counters["moving"] = double(render->index().size() - render->index().settledCount());
}
BENCHMARK(BM_LevelWindow)
    ->ArgName("level")
    ->Arg(0)
    ->Arg(50)
    ->Arg(100)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
