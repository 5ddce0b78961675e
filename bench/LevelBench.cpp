// The offline level as the game runs it headless, at levels 0, 50, 100 and 150 (the longest
// road, 609 pieces):
//   BM_LevelLoad    scene file, road build, car, first frame
//   BM_LevelFrames  every frame from the load until steady (every coin placed, 35 s of play):
//                   first_ms is the frame that builds the road (the run stops with an error
//                   if the road was there before it or is missing after it), worst_ms the
//                   slowest after it (worst_frame its number, worst_ratio its ratio to the
//                   median), search_ms the median from 1 s to 5 s while every
//                   coin sensor looks for its spot,
//                   placing_worst_ms the slowest from 4.5 s to 6 s (the far coins are built),
//                   p99_ms and median_ms over them all, steady_ms the median of the last 5 s;
//                   coins and coin_layout (a checksum of where they lie) show that a change
//                   left the level as it was
//   BM_LevelQuit    tearing the running level down (the game's quit)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/GameSetup.h"
#include "bench/FrameStats.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/CoinLayout.h"
#include "tests/support/TestEngine.h"

namespace {

using rh::bench::Max;
using rh::bench::Percentile;
using rh::bench::TimeMs;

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
constexpr float kSteadyAfter = 35.0f;  // the last sensors place their coins at 30 s
constexpr int kSteadyFrames = 300;

void BM_LevelLoad(benchmark::State& state) {
    for (auto _ : state) {
        rh::test::TempDir data;
        auto engine = LevelEngine(data, int(state.range(0)));
        bool loaded = false;
        const double ms = TimeMs([&] {
            loaded = engine->LoadSceneNow(1);
            engine->RunFrame(kFrame);  // the road is built as the scene's first frame starts
        });
        if (!loaded || !engine->FindWithTag("Root")) {
            state.SkipWithError("scene 1 did not load or build its road");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["objects"] = double(engine->ObjectCount());
    }
}

void BM_LevelFrames(benchmark::State& state) {
    for (auto _ : state) {
        rh::test::TempDir data;
        auto engine = LevelEngine(data, int(state.range(0)));
        if (!engine->LoadSceneNow(1)) {
            state.SkipWithError("scene 1 did not load");
            break;
        }
        std::vector<double> frames;
        const int count = int(kSteadyAfter / kFrame);
        frames.reserve(size_t(count));
        // Measured from the first frame of play: the one that builds the road.
        if (engine->FindWithTag("Root") || engine->time().frameCount != 0) {
            state.SkipWithError("the level had run before its first measured frame");
            break;
        }
        frames.push_back(TimeMs([&] { engine->RunFrame(kFrame); }));
        if (!engine->FindWithTag("Root")) {
            state.SkipWithError("the first frame did not build the road");
            break;
        }
        for (int i = 1; i < count; ++i) frames.push_back(TimeMs([&] { engine->RunFrame(kFrame); }));
        const std::vector<double> afterFirst(frames.begin() + 1, frames.end());
        const std::vector<double> steady(frames.end() - kSteadyFrames, frames.end());
        // From 1 s to 5 s every coin sensor is still looking for its spot.
        const std::vector<double> searching(frames.begin() + int(1.0f / kFrame),
                                            frames.begin() + int(5.0f / kFrame) - 1);
        // The far sensors' wait ends at 5 s: their coins are built around then.
        const std::vector<double> placing(frames.begin() + int(4.5f / kFrame),
                                          frames.begin() + int(6.0f / kFrame));
        const double median = Percentile(frames, 0.5);
        state.SetIterationTime(median / 1000.0);
        state.counters["first_ms"] = frames.front();
        state.counters["worst_ms"] = Max(afterFirst);
        // Which frame it was (1 is the one after the road's): tells a load hitch from a late one.
        state.counters["worst_frame"] = double(
            1 + std::max_element(afterFirst.begin(), afterFirst.end()) - afterFirst.begin());
        state.counters["worst_ratio"] = Max(afterFirst) / median;
        state.counters["p99_ms"] = Percentile(frames, 0.99);
        state.counters["median_ms"] = median;
        state.counters["steady_ms"] = Percentile(steady, 0.5);
        state.counters["search_ms"] = Percentile(searching, 0.5);
        state.counters["placing_worst_ms"] = Max(placing);
        state.counters["objects"] = double(engine->ObjectCount());
        state.counters["coins"] = double(engine->FindGameObjectsWithTag("Coin").size());
        state.counters["coin_layout"] = double(rh::test::CoinLayoutChecksum(*engine));
    }
}

void BM_LevelQuit(benchmark::State& state) {
    for (auto _ : state) {
        rh::test::TempDir data;
        auto engine = LevelEngine(data, int(state.range(0)));
        if (!engine->LoadSceneNow(1)) {
            state.SkipWithError("scene 1 did not load");
            break;
        }
        for (int i = 0; i < 30; ++i) engine->RunFrame(kFrame);
        const double objects = double(engine->ObjectCount());
        state.SetIterationTime(TimeMs([&] { engine.reset(); }) / 1000.0);
        state.counters["objects"] = objects;
    }
}

void Levels(benchmark::internal::Benchmark* b) {
    for (int level : {0, 50, 100, 150}) b->Arg(level);
    b->ArgName("level")->UseManualTime()->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_LevelLoad)->Apply(Levels)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_LevelFrames)->Apply(Levels)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_LevelQuit)->Apply(Levels)->Iterations(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
