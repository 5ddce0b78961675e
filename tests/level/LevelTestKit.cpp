/*
 * Builds a small game on disk for the level tests: JSON templates for road pieces, cars, emojis
 * and coins, three scene files and a sound, all under one directory that MakeEngine hands to the
 * engine as its assets. The constructor writes default road pieces, and Scenes adds what a
 * playable level needs. Files should be written before the engine loads them. RunFor then moves
 * such an engine forward by a length of time.
 */
#include "tests/level/LevelTestKit.h"

#include <cmath>

namespace rh::test {

namespace {

// Joins the JSON as plain text without escaping, so names and tags must not contain quotes or
// backslashes. The extra text is pasted in as it is and must be one or more complete component
// objects separated by commas.
std::string PieceJson(const LevelAssets::Piece& p) {
    std::string comps;
    // The box is 1 high and centred at -0.5, so its top face lies at height 0.
    if (p.rootCollider)
        comps =
            R"({"type": "BoxCollider", "fields": {"size": [12, 1, 50], "center": [0, -0.5, 0]}})";
    // The comma is needed only after a collider; a leading one would make the array invalid JSON.
    if (!p.extra.empty()) comps += (comps.empty() ? "" : ", ") + p.extra;
    std::string j = R"({"name": ")" + p.name + "\"";
    if (!p.tag.empty()) j += R"(, "tag": ")" + p.tag + "\"";
    return j + R"(, "components": [)" + comps + "]}";
}

const char* kThemes[] = {"Blue", "Yellow", "Purple"};

}  // namespace

// Gives each theme one floor piece and one two-sided piece. A test that needs others calls Pieces
// again.
LevelAssets::LevelAssets() {
    Pieces({{"Floor", "", true, ""}}, {{"Side", "", true, ""}});
}

// Replaces the pieces of every theme with the same set. The road and the win place are written
// whatever the lists hold, so empty lists still leave those two.
void LevelAssets::Pieces(const std::vector<Piece>& floor, const std::vector<Piece>& twoSides) {
    for (const char* theme : kThemes) {
        const std::string base = std::string("resources/MapObject/") + theme;
        // Clears the theme first, or pieces from an earlier call would remain beside the new ones.
        std::filesystem::remove_all(dir_.path() / base);
        dir_.Write(base + "/Normal/Road " + theme + ".json", PieceJson({"Road", "", true, ""}));
        for (const Piece& p : floor) dir_.Write(base + "/Normal/" + p.name + ".json", PieceJson(p));
        for (const Piece& p : twoSides)
            dir_.Write(base + "/TwoSides/" + p.name + ".json", PieceJson(p));
        dir_.Write(base + "/Win/Win Place.json", PieceJson({"Win Place", "", true, ""}));
    }
}

// Files are numbered from 0 to count - 1. The object inside is called "Fixture Car 0" where its
// file is "Car 0", so a test can tell from the name which template was spawned.
void LevelAssets::Cars(int count) {
    for (int i = 0; i < count; ++i)
        dir_.Write("resources/Cars/Car " + std::to_string(i) + ".json",
                   R"({"name": "Fixture Car )" + std::to_string(i) + R"(", "tag": "Player",
                      "components": [{"type": "Rigidbody", "fields": {"mass": 1000}},
                                     {"type": "BoxCollider", "fields": {"size": [2, 1, 4]}}]})");
}

// Names begin with the outcome because the tests check that prefix.
void LevelAssets::Emojis() {
    for (const char* n : {"Win A", "Win B", "Win C"})
        dir_.Write(std::string("resources/Emojis/Win/") + n + ".json",
                   std::string(R"({"name": ")") + n + "\"}");
    for (const char* n : {"Lose A", "Lose B", "Lose C"})
        dir_.Write(std::string("resources/Emojis/Lose/") + n + ".json",
                   std::string(R"({"name": ")") + n + "\"}");
}

// Scenes does not call this, so a test that needs coin templates has to call it itself.
void LevelAssets::CoinTemplates() {
    dir_.Write("resources/Coins/Coin.json", R"({"name": "Coin", "tag": "Coin",
        "components": [{"type": "SphereCollider", "fields": {"radius": 1.5, "isTrigger": true}}]})");
    dir_.Write("resources/Coins/Sensor 1.json", R"({"name": "Sensor 1", "components": [
        {"type": "RangeSensor", "fields": {"range": 2.5, "layerMask": 1}},
        {"type": "CoinSensor", "fields": {"groundMask": 1}}]})");
}

void LevelAssets::Scenes() {
    Cars(2);
    Emojis();
    // Copying a file does not create its parent directory, so it must exist first. Overwriting
    // lets Scenes run twice on the same directory.
    std::filesystem::create_directories(dir_.path() / "resources/Sounds");
    std::filesystem::copy_file(
        std::string(ROADHOP_SOURCE_DIR) + "/assets/resources/Sounds/Click.wav",
        dir_.path() / "resources/Sounds/Loop.wav",
        std::filesystem::copy_options::overwrite_existing);
    // Goes into all three scenes, so each load brings another music object, which the
    // single-player test relies on.
    const std::string music =
        R"({"name": "Music", "components": [{"type": "SoundManager"},
            {"type": "AudioSource", "fields": {"clip": "Sounds/Loop", "loop": true, "playOnAwake": true}}]})";
    dir_.Write("scenes/0.json", R"({"objects": [)" + music + R"(, {"name": "Menu"}]})");
    dir_.Write("scenes/2.json", R"({"objects": [)" + music + R"(, {"name": "Match"}]})");
    const std::string text = R"("components": [{"type": "Text"}])";
    const std::string sound =
        R"("components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}])";
    // The "@/" values point to objects by their path in this same scene, so renaming or moving one
    // means changing its references too. The panels start inactive so that a test can see them
    // appear. No field refers to the win and lose sounds or to "Win VFX", but the tests find them
    // by name.
    dir_.Write("scenes/1.json", R"({"objects": [
      {"name": "Map Generator", "components": [{"type": "MapGenerator"}]},
      {"name": "Game Manager", "components": [{"type": "GameManager", "fields": {
          "pausePanel": "@/UI/Pause Panel", "finalPanel": "@/UI/Final Panel",
          "continueBtn": "@/UI/Final Panel/Next Level", "mobileUI": "@/UI/Mobile UI",
          "loadingPanel": "@/UI/Loading Panel", "gameplayUI": "@/UI/Gameplay UI"}}]},
      {"name": "Score Manager", "components": [{"type": "ScoreManager", "fields": {
          "timerTxt": "@/UI/Gameplay UI/Timer", "finalCoins": "@/UI/Final Panel/Balance",
          "coinText": "@/UI/Gameplay UI/Coins", "levelNumText": "@/UI/Gameplay UI/Level",
          "coinSFX": "@/Sounds/Coin SFX", "bonusSFX": "@/Sounds/Bonus SFX",
          "coinImage": "@/UI/Gameplay UI/Coin Icon", "winTitle": "@/UI/Final Panel/Win Title",
          "loseTitle": "@/UI/Final Panel/Lose Title"}}]},
      {"name": "Emoji Manager", "components": [{"type": "EmojiManager"}]},
      {"name": "Sounds", "children": [
          {"name": "Win SFX", )" + sound +
                                    R"(}, {"name": "Lose SFX", )" + sound + R"(},
          {"name": "Coin SFX", )" + sound +
                                    R"(}, {"name": "Bonus SFX", )" + sound + R"(}]},
      {"name": "Win VFX"},
      {"name": "UI", "children": [
          {"name": "Gameplay UI", "children": [
              {"name": "Timer", )" + text +
                                    R"(}, {"name": "Coins", )" + text + R"(},
              {"name": "Level", )" + text +
                                    R"(}, {"name": "Coin Icon"}]},
          {"name": "Mobile UI"},
          {"name": "Pause Panel", "active": false},
          {"name": "Final Panel", "active": false, "children": [
              {"name": "Next Level", "active": false}, {"name": "Balance", )" +
                                    text + R"(},
              {"name": "Win Title", "active": false}, {"name": "Lose Title", "active": false}]},
          {"name": "Loading Panel", "active": false}]},
      )" + music + R"(]})");
}

std::unique_ptr<Engine> LevelAssets::MakeEngine(uint32_t seed) const {
    Settings s;
    s.Set("assets", dir_.str());
    // Saved data sits beside the assets, so engines made from one LevelAssets share it.
    s.Set("data-dir", (dir_.path() / "data").string());
    s.Set("seed", std::to_string(seed));
    // Qualified because the plain name would find this member function instead of the free one.
    return test::MakeEngine(s);
}

void RunFor(Engine& engine, float seconds, float dt) {
    // Rounds because a float quotient can fall just under a whole number, and cutting it off would
    // lose a frame. For example, 120 seconds at 0.5 gives 240 frames; a time under half of dt
    // gives none.
    const int frames = static_cast<int>(std::lround(seconds / dt));
    RunFrames(engine, frames, dt);
}

}  // namespace rh::test
