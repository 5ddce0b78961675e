// The include check on small trees of its own: what passes, and each fault named by its file
// and line (the real tree is checked by its own test).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// The layer table that the check reads from the tree's README. Row 3 holds two folders, which
// makes game and track peers, and the heading after the table shows that more sections may follow.
const char* kLayers = R"(# A tree

## Architecture

| layer | folders |
|---|---|
| 1 | `platform/core` |
| 2 | `platform/assets` |
| 3 | `game` `track` |
| 4 | `app` |
| 5 | `tests/*` |

## Next
)";

// Every include goes down: within a folder, to lower layers, beside the file or from the root.
const std::vector<std::pair<std::string, std::string>> kSoundTree = {
    {"README.md", kLayers},
    {"platform/core/Engine.h", "#pragma once\n"},
    {"platform/core/Engine.cpp", "#include \"platform/core/Engine.h\"\n#include <vector>\n"},
    {"platform/assets/Db.h", "#pragma once\n#include \"platform/core/Engine.h\"\n"},
    {"game/Menu.h", "#pragma once\n#include \"platform/assets/Db.h\"\n"},
    {"track/Road.h", "#pragma once\n#include \"../platform/core/Engine.h\"\n"},
    {"app/main.cpp", "#include \"game/Menu.h\"\n#include \"track/Road.h\"\n"},
    {"tests/car/CarTest.cpp", "#include \"app/main.cpp\"\n"},
};

// status is -1 when the script did not end in time, a value neither test expects, so a hang fails
// and shows the output gathered so far.
struct CheckRun {
    int status;
    std::string output;
};

CheckRun Check(const std::vector<std::pair<std::string, std::string>>& changes) {
    test::TempDir tree;
    // The sound tree is written first, so a change with the same path replaces its file and a
    // change with a new path adds one.
    for (const auto& [path, text] : kSoundTree) tree.Write(path, text);
    for (const auto& [path, text] : changes) tree.Write(path, text);
    test::ChildProcess check(std::string(ROADHOP_SOURCE_DIR) + "/scripts/check-includes",
                             {"--root", tree.str()}, tree.path() / "output");
    // At most 600 waits of 50 ms, about 30 seconds; the loop ends as soon as the script has
    // exited.
    for (int i = 0; i < 600 && !check.Exited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return {check.Exited() ? check.exitCode() : -1, check.Output()};
}

TEST(IncludeCheck, ATreeThatGoesDownPassesAndShowsItsGraph) {
    const CheckRun run = Check({});
    EXPECT_EQ(run.status, 0) << run.output;
    // app is followed by 20 blanks, so this also pins the width of the name column. The two
    // targets are the includes of app/main.cpp.
    EXPECT_NE(run.output.find("   4 app" + std::string(20, ' ') + "-> game, track\n"),
              std::string::npos)
        << run.output;
}

TEST(IncludeCheck, EachFaultFailsNamingItsFileAndLine) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> changes;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"an include up a layer that closes a cycle",
         {{"platform/core/Engine.cpp", "#include <vector>\n\n#include \"platform/assets/Db.h\"\n"}},
         "platform/core/Engine.cpp:3: #include \"platform/assets/Db.h\": platform/core (layer 1) "
         "goes up to platform/assets (layer 2), and closes the cycle platform/core -> "
         "platform/assets -> platform/core"},
        {"a peer in the same layer",
         {{"game/Menu.h", "#pragma once\n#include \"track/Road.h\"\n"}},
         "game/Menu.h:2: #include \"track/Road.h\": game (layer 3) reaches its peer track "
         "(layer 3)"},
        {"an include beside the file that climbs out of it",
         {{"track/Road.h", "#pragma once\n#include \"../app/main.cpp\"\n"}},
         "track/Road.h:2: #include \"../app/main.cpp\": track (layer 3) goes up to app (layer 4)"},
        {"a folder the table does not place",
         {{"server/Room.cpp", "#include \"platform/core/Engine.h\"\n"}},
         "server/Room.cpp: folder server is in no layer of the README's table"},
        {"a README without the table",
         {{"README.md", "# A tree\n\n## Architecture\n\nNo table.\n"}},
         "the Architecture section has no table whose first column is 'layer'"},
    };
    for (const Case& c : cases) {
        const CheckRun run = Check(c.changes);
        // A found fault gives exit status 1, so a timeout, reported as -1, does not pass for one.
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.what << "\n" << run.output;
    }
}

}  // namespace
}  // namespace rh
