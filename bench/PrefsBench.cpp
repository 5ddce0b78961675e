// Preference writes per second. Every write is durable (SQLite WAL, synchronous=FULL), so this
// measures the disk's sync cost more than our code; reads are served from memory for contrast.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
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
    std::filesystem::path file() const { return dir_ / rh::PlayerPrefs::kFileName; }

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

// A write while another process holds the store's write lock: it must give up at once (the
// values stay in memory), not wait out a long busy timeout inside a frame.
void BM_PrefsSetIntUnderAnotherProcessLock(benchmark::State& state) {
    ScratchStore store;
    store.prefs().SetInt("Coin", 1);
    int ready[2];
    if (pipe(ready) != 0) return state.SkipWithError("no pipe");
    pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(store.file().c_str(), &db);
        char ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        for (;;) pause();
    }
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || !ok) state.SkipWithError("the other process has no lock");
    int32_t coins = 0;
    for (auto _ : state) store.prefs().SetInt("Coin", ++coins);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsSetIntUnderAnotherProcessLock)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
