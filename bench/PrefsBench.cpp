// Preference writes per second. Every write is durable (SQLite WAL, synchronous=FULL), so this
// measures the disk's sync cost more than our code; reads are served from memory for contrast.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/prefs/PlayerPrefs.h"

namespace {

// A fresh store in the temp folder (a real disk folder, so syncs cost what they cost).
class ScratchStore {
public:
    ScratchStore()
        : dir_(std::filesystem::temp_directory_path() /
               ("roadhop-prefs-bench-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(dir_);
        prefs_ = std::make_unique<rh::PlayerPrefs>(dir_ / rh::PlayerPrefs::kFileName);
    }
    ~ScratchStore() {
        prefs_.reset();
        std::filesystem::remove_all(dir_);
    }
    rh::PlayerPrefs& prefs() { return *prefs_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<rh::PlayerPrefs> prefs_;
};

void BM_PrefsDurableSetInt(benchmark::State& state) {
    ScratchStore store;
    int32_t coins = 0;
    for (auto _ : state) store.prefs().SetInt("Coin", ++coins);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsDurableSetInt)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PrefsDurableSetString(benchmark::State& state) {
    ScratchStore store;
    std::string name = "player-0000";
    int n = 0;
    for (auto _ : state) {
        name.replace(7, 4, std::to_string(1000 + (++n % 9000)));
        store.prefs().SetString("name", name);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsDurableSetString)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PrefsCachedGetInt(benchmark::State& state) {
    ScratchStore store;
    store.prefs().SetInt("Coin", 7);
    for (auto _ : state) benchmark::DoNotOptimize(store.prefs().GetInt("Coin"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsCachedGetInt)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
