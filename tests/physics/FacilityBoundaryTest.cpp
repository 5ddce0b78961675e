/*
 * Guards the layering of the source tree by reading its text, with no need to build anything that
 * breaks it. IncludesMatching walks the given folders and collects the include lines that match a
 * pattern. Each test expects an empty list and otherwise prints the offending lines through Lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace rh {
namespace {

namespace fs = std::filesystem;

// Every include line of the tree's sources that matches `pattern`, as "file:line: text", for
// files `skip` does not exclude.
std::vector<std::string> IncludesMatching(const std::regex& pattern,
                                          const std::vector<std::string>& folders,
                                          const std::string& skip) {
    std::vector<std::string> found;
    const fs::path root = ROADHOP_SOURCE_DIR;
    for (const std::string& folder : folders) {
        // The directory iterator throws on a missing folder, so such a folder is passed over.
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            // A prefix test on the path with forward slashes. An empty prefix would match every
            // path and skip all files, hence the check before it.
            if (!skip.empty() && rel.rfind(skip, 0) == 0) continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (std::regex_search(line, pattern))
                    found.push_back(rel + ":" + std::to_string(n) + ": " + line);
        }
    }
    return found;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(PhysicsFacility, BulletIsIncludedOnlyByTheBulletWorld) {
    // Matches Bullet's own headers, such as btBulletDynamicsCommon.h or BulletCollision/, right
    // after the quote or bracket. The project's platform/physics/bullet/BulletPhysicsWorld.h
    // starts with platform/ and so stays allowed.
    const std::regex bullet(R"(^\s*#\s*include\s*[<"](bt\w*\.h|Bullet\w*/|LinearMath/))");
    const auto found = IncludesMatching(bullet,
                                        {"app", "game", "vehicle", "track", "garage", "online",
                                         "services", "server", "platform", "bench", "tests"},
                                        "platform/physics/bullet/");
    EXPECT_TRUE(found.empty()) << Lines(found);
}

TEST(PhysicsFacility, PhysicsIncludesNothingOfTheRenderer) {
    // Covers the physics folder with its Bullet part, as nothing is skipped here.
    const std::regex render(R"(^\s*#\s*include\s*"platform/render/)");
    const auto found = IncludesMatching(render, {"platform/physics"}, "");
    EXPECT_TRUE(found.empty()) << Lines(found);
}

}  // namespace
}  // namespace rh
