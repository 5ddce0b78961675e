// Frame-loop overhead: the cost of one behaviour update inside a whole frame.
#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"

namespace {

class Spinner : public rh::Behaviour {
public:
    float angle = 0.0f;
    void Update() override { angle += time().deltaTime; }
};

void BM_FrameWithUpdatingBehaviours(benchmark::State& state) {
    rh::Settings s;
    s.Set("quiet", "1");
    rh::Engine engine(s);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        engine.CreateGameObject("spinner")->AddComponent<Spinner>();
    engine.RunFrame(0.0f);  // starts them all
    for (auto _ : state) engine.RunFrame(1.0f / 60.0f);
    // items_per_second is behaviour updates per second; 1e9 / it = ns per update.
    state.SetItemsProcessed(static_cast<int64_t>(count) * state.iterations());
}
BENCHMARK(BM_FrameWithUpdatingBehaviours)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
