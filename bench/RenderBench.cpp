// Frame time in a 1280 x 720 window. Run under a display (xvfb-run for Mesa's software
// renderer); without one the benchmarks report an error and measure nothing.
//   BM_RoadSceneFrame  609 plain road boxes and a car, the camera following the car
//   BM_LevelWindow     the real offline level at 0, 50, 100 and 150, as the game's loop runs it
//                      (real frame time), every frame from the first of play (the one after
//                      the load) for 8 s, past the far coins' placing at 5 s; render scale
//                      full (0) or auto (1). fps over it all and over its last 3 s, the
//                      median, p99 and worst frame in ms (worst_frame: which; worst_ratio:
//                      over the median), the game process's CPU per frame over all its
//                      threads (cpu_ms), the 3D scale at the end, and how many renderers
//                      the index still treats as moving; main_cpu_ms is the game's own
//                      thread alone (the rest is the driver's)
//   BM_LevelWindowOwnSwap  the same at full scale, levels 0 and 150, the game's own thread
//                      showing the frames (no present thread)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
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

std::unique_ptr<Engine> WindowEngine(const test::TempDir* data = nullptr,
                                     const char* renderScale = "full", bool presentThread = true) {
    Settings s;
    s.Set("render-scale", renderScale);
    s.Set("present-thread", presentThread ? "1" : "0");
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

// CPU of the calling thread alone.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// User and system CPU of this process, all threads.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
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

// Plays the level in the window for `seconds` from its first frame of play and sets the
// state's counters (see the top of the file).
void PlayLevel(benchmark::State& state, int level, const char* scale, unsigned passes,
               double seconds, bool half = false, bool presentThread = true) {
    using Clock = std::chrono::steady_clock;
    constexpr double kLateSeconds = 3.0;
    test::TempDir data;
    std::unique_ptr<Engine> engine = WindowEngine(&data, scale, presentThread);
    auto* render = engine->System<RenderSystem>();
    if (!render || render->headless()) {
        state.SkipWithError("no OpenGL 3.3 window");
        return;
    }
    render->SetPasses(passes);
    if (half) render->HoldRenderScale(RenderScale::kLevelCount - 1);
    engine->System<PlayerPrefs>()->SetInt("Level", level);
    if (!engine->LoadSceneNow(1)) {
        state.SkipWithError("scene 1 did not load");
        return;
    }
    engine->RunFrame(1.0f / 60.0f);  // the load frame: the road is built
    const double cpu0 = CpuSeconds();
    const double mainCpu0 = ThreadCpuSeconds();
    auto last = Clock::now();
    const auto start = last;
    std::vector<double> ms, at;
    while (std::chrono::duration<double>(last - start).count() < seconds) {
        const auto now = Clock::now();
        engine->RunFrame(std::chrono::duration<float>(now - last).count());
        last = now;
        at.push_back(std::chrono::duration<double>(now - start).count());
    }
    // Frame i lasted from at[i] to at[i + 1].
    int late = 0;
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        ms.push_back((at[i + 1] - at[i]) * 1000.0);
        if (at[i] >= seconds - kLateSeconds) ++late;
    }
    const double elapsed = at.back() - at.front();
    // Every thread of the game's process (llvmpipe's included), not the X server's.
    state.counters["cpu_ms"] = (CpuSeconds() - cpu0) * 1000.0 / double(at.size());
    state.counters["main_cpu_ms"] = (ThreadCpuSeconds() - mainCpu0) * 1000.0 / double(at.size());
    state.SetIterationTime(bench::Percentile(ms, 0.5) / 1000.0);
    state.counters["fps"] = double(ms.size()) / elapsed;
    state.counters["late_fps"] = double(late) / kLateSeconds;
    state.counters["median_ms"] = bench::Percentile(ms, 0.5);
    state.counters["p99_ms"] = bench::Percentile(ms, 0.99);
    // The first frame of play is left out: it starts the car, the sensors and the camera.
    const std::vector<double> afterFirst(ms.begin() + 1, ms.end());
    state.counters["worst_ms"] = bench::Max(afterFirst);
    state.counters["worst_ratio"] = bench::Max(afterFirst) / bench::Percentile(ms, 0.5);
    state.counters["worst_frame"] =
        double(1 + std::max_element(afterFirst.begin(), afterFirst.end()) - afterFirst.begin());
    state.counters["scale"] = render->renderScale().scale();
    state.counters["view_w"] = render->stats().viewWidth;
    state.counters["drawn"] = render->stats().drawn;
    state.counters["triangles"] = render->stats().triangles;
    state.counters["moving"] = double(render->index().size() - render->index().settledCount());
}

void BM_LevelWindow(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    for (auto _ : state)
        PlayLevel(state, int(state.range(0)), state.range(1) ? "auto" : "full", kAllPasses, 8.0);
}

// The level at full scale with the game's own thread showing the frames (no present thread):
// beside BM_LevelWindow, what the thread saves.
void BM_LevelWindowOwnSwap(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    for (auto _ : state)
        PlayLevel(state, int(state.range(0)), "full", kAllPasses, 8.0, false, false);
}

// The level with one pass left out (pass: 0 none, then shadow, opaque, sky, transparent,
// effects, UI, scale-up, show), at full scale or at 0.5 of the pixels held (scale-up is only
// drawn then): what a frame saves without a pass is that pass's cost.
void BM_LevelPasses(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const int pass = int(state.range(1));
    const unsigned passes = pass == 0 ? kAllPasses : kAllPasses & ~(1u << (pass - 1));
    for (auto _ : state)
        PlayLevel(state, int(state.range(0)), "full", passes, 5.0, state.range(2) != 0);
}
BENCHMARK(BM_LevelWindow)
    ->ArgNames({"level", "auto"})
    ->ArgsProduct({{0, 50, 100, 150}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LevelWindowOwnSwap)
    ->ArgName("level")
    ->Arg(0)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LevelPasses)
    ->ArgNames({"level", "pass", "half"})
    ->ArgsProduct({{0, 150}, {0, 1, 2, 3, 4, 5, 6, 8}, {0, 1}})
    ->Args({0, 7, 1})
    ->Args({150, 7, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
