// The player's car on the longest road (level 150, 609 pieces), driven with the throttle held
// and steered to the middle of the piece under it. Median headless frame time while every
// piece's coin sensor still looks for its free spot (the first seconds), and at steady state
// once every coin has been placed (after 31 s).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/GameSetup.h"
#include "tests/support/TestEngine.h"
#include "game/GameManager.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "track/CoinSensor.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Throttle on, and A or D towards the middle of the piece under the car.
class SimpleDriver {
public:
    explicit SimpleDriver(rh::Engine& engine) : engine_(engine) {}
    void Step() {
        auto& input = engine_.System<rh::InputSystem>()->scripted();
        input.Press("<Keyboard>/w");
        auto* session = engine_.FindObjectOfType<rh::GameManager>();
        rh::GameObject* root = engine_.FindWithTag("Root");
        if (!session || !session->player() || !root) return;
        rh::Vector3 car = session->player()->transform().position();
        float middle = car.x;
        for (rh::Transform* piece : root->transform().children())
            if (std::abs(piece->position().z - car.z) <= 25.0f) middle = piece->position().x;
        float heading = session->player()->transform().forward().x;
        float steer = (middle - car.x) * 0.1f - heading;
        input.SetValue("<Keyboard>/a", steer < -0.05f ? 1.0f : 0.0f);
        input.SetValue("<Keyboard>/d", steer > 0.05f ? 1.0f : 0.0f);
    }

private:
    rh::Engine& engine_;
};

struct Level150 {
    Level150() {
        rh::Settings s;
        s.Set("headless", "1");
        s.Set("quiet", "1");
        s.Set("seed", "150");
        s.Set("data-dir", data.str());
        engine = rh::CreateGameEngine(s);
        engine->System<rh::PlayerPrefs>()->SetInt("Level", 150);
        loaded = engine->LoadSceneNow(1);
        driver = std::make_unique<SimpleDriver>(*engine);
    }
    void Frame() {
        driver->Step();
        engine->RunFrame(kFrame);
    }
    rh::test::TempDir data;
    std::unique_ptr<rh::Engine> engine;
    std::unique_ptr<SimpleDriver> driver;
    bool loaded = false;
};

// Arg 0: from 0.5 s on, every sensor alive; arg 1: from 31 s on, every coin placed.
void BM_CarFrameLevel150(benchmark::State& state) {
    Level150 level;
    if (!level.loaded) {
        state.SkipWithError("scene 1 did not load");
        return;
    }
    const float warmup = state.range(0) == 0 ? 0.5f : 31.0f;
    for (int i = 0; i < static_cast<int>(warmup / kFrame); ++i) level.Frame();
    const size_t sensorsBefore = level.engine->FindObjectsOfType<rh::CoinSensor>().size();
    for (auto _ : state) level.Frame();
    state.counters["sensors"] = static_cast<double>(sensorsBefore);
    state.counters["game_s"] = level.engine->time().time;
}
// 180 frames: three game seconds, all within the sensors' first five.
BENCHMARK(BM_CarFrameLevel150)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(180)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
