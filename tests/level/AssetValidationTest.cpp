// Every stored file of the game loads and builds: each scene, and each template, material and
// sound under assets/resources. A bad file fails here with its name and the loader's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"
#include "platform/render/Material.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// The caller notes the number of log lines before the step it tests and passes it as `from`, so
// errors logged earlier are not blamed on that step.
std::vector<std::string> ErrorsSince(Engine& engine, size_t from) {
    std::vector<std::string> out;
    auto lines = engine.log().Lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].level == Log::Level::Error) out.push_back(lines[i].text);
    return out;
}

// Asset paths (relative to resources/, no extension) of every file with one of `exts`.
std::vector<std::string> AssetPaths(const std::string& resources, std::vector<std::string> exts) {
    std::vector<std::string> out;
    // Subdirectories are searched too, and extensions are matched exactly, including their case.
    for (const auto& e : fs::recursive_directory_iterator(resources)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        for (const auto& want : exts)
            if (ext == want) {
                // A file Coins/Coin.json below the directory gives "Coins/Coin". Only the last
                // extension is dropped, and generic_string keeps forward slashes on every
                // platform.
                fs::path rel = fs::relative(e.path(), resources);
                out.push_back((rel.parent_path() / rel.stem()).generic_string());
            }
    }
    // Directory order is not specified, so sorting makes the tests walk the files in the same
    // order on each run.
    std::sort(out.begin(), out.end());
    return out;
}

class StoredAssets : public ::testing::Test {
protected:
    void SetUp() override { engine = test::MakeEngine(); }
    std::string Resources() const { return engine->assets().ResourcesDir(); }
    std::unique_ptr<Engine> engine;
};

TEST_F(StoredAssets, EverySceneBuilds) {
    int scenes = 0;
    // Scenes are numbered from 0 without gaps; the loop ends at the first number that has no file.
    for (int i = 0; fs::exists(engine->assets().ScenePath(i)); ++i, ++scenes) {
        SCOPED_TRACE("scene " + std::to_string(i));
        const size_t mark = engine->log().Lines().size();
        EXPECT_TRUE(engine->LoadSceneNow(i));
        // Comparing with an empty list, rather than asking for a count, makes a failure print the
        // logged messages themselves.
        EXPECT_EQ(ErrorsSince(*engine, mark), std::vector<std::string>{});
        EXPECT_GT(engine->ObjectCount(), 0u);
    }
    // Without this lower limit the test would pass with no scene found, since the loop would not
    // run at all.
    EXPECT_GE(scenes, 3);
}

TEST_F(StoredAssets, EveryTemplateSpawns) {
    const auto paths = AssetPaths(Resources(), {".json"});
    // An empty list would let the loop below pass without having tested a single template.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const size_t mark = engine->log().Lines().size();
        std::string error;
        const Template* t = engine->assets().Load<Template>(path, &error);
        // This stops the whole test rather than the one path, because the template is dereferenced
        // on the next line.
        ASSERT_NE(t, nullptr) << error;
        GameObject* copy = engine->Instantiate(*t, Vector3(0.0f), Quaternion(1, 0, 0, 0));
        EXPECT_NE(copy, nullptr);
        EXPECT_EQ(ErrorsSince(*engine, mark), std::vector<std::string>{});
        // The copy is removed at once, so later templates are not spawned among the earlier ones.
        // Errors are collected before this, so the check above covers loading and spawning.
        if (copy) engine->DestroyImmediate(copy);
    }
}

TEST_F(StoredAssets, EveryMaterialAndSoundLoads) {
    for (const std::string& path : AssetPaths(Resources(), {".material"})) {
        std::string error;
        EXPECT_NE(engine->assets().Load<Material>(path, &error), nullptr) << path << ": " << error;
    }
    const auto sounds = AssetPaths(Resources(), {".wav", ".ogg"});
    EXPECT_FALSE(sounds.empty());
    for (const std::string& path : sounds) {
        std::string error;
        const AudioClip* clip = engine->assets().Load<AudioClip>(path, &error);
        ASSERT_NE(clip, nullptr) << path << ": " << error;
        // A sound can load without an error and still hold nothing, so its length is checked too.
        EXPECT_GT(clip->length(), 0.0f) << path;
    }
}

// The level's own data, by the paths the code asks for.
TEST_F(StoredAssets, LevelDataIsWhereTheGameLooks) {
    // The theme name appears twice in a road's path: Blue asks for "MapObject/Blue/Normal/Road
    // Blue". The counts below are lower limits, so adding pieces to a directory does not break the
    // test.
    for (const char* theme : {"Blue", "Yellow", "Purple"}) {
        const std::string base = std::string("MapObject/") + theme;
        EXPECT_NE(engine->assets().Load<Template>(base + "/Normal/Road " + theme), nullptr);
        EXPECT_NE(engine->assets().Load<Template>(base + "/Win/Win Place"), nullptr);
        EXPECT_GE(engine->assets().LoadAll<Template>(base + "/Normal").size(), 6u);
        EXPECT_GE(engine->assets().LoadAll<Template>(base + "/TwoSides").size(), 2u);
    }
    EXPECT_NE(engine->assets().Load<Template>("Coins/Coin"), nullptr);
    EXPECT_NE(engine->assets().Load<Template>("Coins/Sensor 1"), nullptr);
    EXPECT_GE(engine->assets().LoadAll<Template>("Emojis/Win").size(), 3u);
    EXPECT_GE(engine->assets().LoadAll<Template>("Emojis/Lose").size(), 3u);
}

}  // namespace
}  // namespace rh
