#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/PowerCutVfs.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

namespace fs = std::filesystem;
using Value = std::variant<int32_t, float, std::string>;
using Values = std::map<std::string, Value>;

const char* const kKeys[] = {"Coin", "Level", "CarNum3", "AdsTimer", "name"};

// One step of a play session: a write of one of the store's kinds, an erase, or the game
// closing and starting again.
struct Step {
    enum Kind { Set, Erase, Restart } kind = Set;
    std::string key;
    Value value;
};

Step RandomStep(std::mt19937& rng) {
    int roll = static_cast<int>(rng() % 100);
    Step step;
    if (roll < 3) {
        step.kind = Step::Erase;
    } else if (roll < 8) {
        step.kind = Step::Restart;
    } else if (roll < 50) {
        step.key = kKeys[rng() % 3];
        step.value = static_cast<int32_t>(rng() % 100000);
    } else if (roll < 80) {
        step.key = "AdsTimer";
        step.value = static_cast<float>(rng() % 100000) / 8.0f;
    } else {
        step.key = "name";
        step.value = std::string(rng() % 40, static_cast<char>('a' + rng() % 26));
    }
    return step;
}

void Apply(const Step& step, Values& values) {
    if (step.kind == Step::Erase) values.clear();
    if (step.kind == Step::Set) values[step.key] = step.value;
}

void Apply(const Step& step, std::unique_ptr<PlayerPrefs>& prefs,
           const std::function<std::unique_ptr<PlayerPrefs>()>& open) {
    if (step.kind == Step::Erase) prefs->DeleteAll();
    if (step.kind == Step::Restart) {
        prefs.reset();
        prefs = open();
    }
    if (step.kind != Step::Set) return;
    if (const int32_t* i = std::get_if<int32_t>(&step.value)) prefs->SetInt(step.key, *i);
    if (const float* f = std::get_if<float>(&step.value)) prefs->SetFloat(step.key, *f);
    if (const std::string* s = std::get_if<std::string>(&step.value))
        prefs->SetString(step.key, *s);
}

Values Read(const PlayerPrefs& prefs) {
    Values out;
    for (const char* key : kKeys) {
        if (!prefs.HasKey(key)) continue;
        if (std::string(key) == "AdsTimer")
            out[key] = prefs.GetFloat(key);
        else if (std::string(key) == "name")
            out[key] = prefs.GetString(key);
        else
            out[key] = prefs.GetInt(key);
    }
    return out;
}

// The power goes at a random write of a play session, many times over: after each restart
// the store holds every value it had acknowledged (a write that returned with nothing
// pending), and the one write under way at the cut is either all there or not at all.
TEST(PrefsPowerCut, EveryAcknowledgedValueSurvivesACutAtAnyWrite) {
    constexpr int kRuns = 400;
    constexpr int kSteps = 40;
    // In memory where the machine has it: the layer decides what is durable, not the disk.
    test::TempDir scratch;
    const fs::path dir =
        fs::exists("/dev/shm") ? fs::path("/dev/shm") / scratch.path().filename() : scratch.path();
    const fs::path file = dir / PlayerPrefs::kFileName;
    test::PowerCutVfs vfs;
    std::vector<std::string> warnings;
    auto open = [&] {
        return std::make_unique<PlayerPrefs>(
            file, [&](const std::string& line) { warnings.push_back(line); }, vfs.name());
    };
    int cuts = 0, losses = 0, inDoubtKept = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::mt19937 rng(static_cast<unsigned>(run));
        std::vector<Step> steps;
        for (int i = 0; i < kSteps; ++i) steps.push_back(RandomStep(rng));
        // The same session once uncut, to know how many writes it makes.
        fs::remove_all(dir);
        fs::create_directories(dir);
        long before = vfs.writes();
        {
            auto prefs = open();
            for (const Step& step : steps) Apply(step, prefs, open);
        }
        const long sessionWrites = vfs.writes() - before;
        ASSERT_TRUE(vfs.Restore());
        ASSERT_GT(sessionWrites, 0);

        fs::remove_all(dir);
        fs::create_directories(dir);
        vfs.CutAtWrite(1 + static_cast<long>(rng() % sessionWrites));
        warnings.clear();
        Values acked, underWay;
        bool doubt = false;
        {
            auto prefs = open();
            for (const Step& step : steps) {
                Values next = acked;
                Apply(step, next);
                Apply(step, prefs, open);
                if (vfs.cut()) {
                    underWay = next;
                    doubt = true;
                    break;
                }
                ASSERT_TRUE(prefs->persistent()) << "no fault yet, yet the write is pending";
                acked = next;
            }
        }
        cuts += vfs.cut();
        ASSERT_TRUE(vfs.Restore());

        warnings.clear();
        PlayerPrefs after(file, [&](const std::string& line) { warnings.push_back(line); });
        Values found = Read(after);
        const bool whole = found == acked || (doubt && found == underWay);
        losses += !whole;
        inDoubtKept += doubt && found == underWay && underWay != acked;
        EXPECT_TRUE(whole) << "the store lost an acknowledged value";
        EXPECT_TRUE(after.persistent());
        // A cut at the very first write leaves the new file empty, which is said once.
        for (const std::string& line : warnings)
            if (!acked.empty() || line.find("is empty (0 bytes)") == std::string::npos)
                ADD_FAILURE() << line;
    }
    fs::remove_all(dir);
    std::cout << "power cuts: " << kRuns << " runs, " << cuts << " cut mid-session, " << losses
              << " lost a value, " << inDoubtKept << " kept the write under way\n";
    EXPECT_EQ(losses, 0);
    EXPECT_GT(cuts, kRuns / 2);
}

}  // namespace
}  // namespace rh
