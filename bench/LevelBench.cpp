// The longest road: level 150 builds 609 pieces. Measures the load of scene 1 there (scene
// file, road build, car, first frame) and the headless frame time of that level, both while
// the coin sensors still wait and once every coin has been placed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/GameSetup.h"
#include "tests/support/TestEngine.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"

namespace {

std::unique_ptr<rh::Engine> LevelEngine(const rh::test::TempDir& data, int level) {
    rh::Settings s;
    s.Set("headless", "1");
    s.Set("quiet", "1");
    s.Set("seed", "150");
    s.Set("data-dir", data.str());
    auto engine = rh::CreateGameEngine(s);
    engine->System<rh::PlayerPrefs>()->SetInt("Level", level);
    return engine;
}

constexpr float kFrame = 1.0f / 60.0f;

void BM_LoadLevel150(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        rh::test::TempDir data;
        auto engine = LevelEngine(data, 150);
        state.ResumeTiming();
        const bool loaded = engine->LoadSceneNow(1);
        engine->RunFrame(kFrame);  // the road is built as the scene's first frame starts
        state.PauseTiming();
        if (!loaded || !engine->FindWithTag("Root")) {
            state.SkipWithError("scene 1 did not load or build its road");
            break;
        }
        state.counters["objects"] = static_cast<double>(engine->ObjectCount());
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadLevel150)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Arg 0: the first seconds (every sensor waiting); arg 1: after 31 s, every coin placed.
void BM_FrameLevel150(benchmark::State& state) {
    rh::test::TempDir data;
    auto engine = LevelEngine(data, 150);
    if (!engine->LoadSceneNow(1)) {
        state.SkipWithError("scene 1 did not load");
        return;
    }
    const int warmup = state.range(0) == 0 ? 10 : static_cast<int>(31.0f / kFrame);
    for (int i = 0; i < warmup; ++i) engine->RunFrame(kFrame);
    for (auto _ : state) engine->RunFrame(kFrame);
    state.counters["objects"] = static_cast<double>(engine->ObjectCount());
}
BENCHMARK(BM_FrameLevel150)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
