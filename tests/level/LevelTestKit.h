#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "tests/support/TestEngine.h"

namespace rh::test {

// A scratch asset folder for level tests: small stand-in pieces, cars, emojis and scenes, so
// the rules can be checked on geometry and draws the test controls.
class LevelAssets {
public:
    struct Piece {
        std::string name;
        std::string tag;           // "" for none
        bool rootCollider = true;  // a deck collider on the root
        std::string extra;         // more components, JSON, without the leading comma
    };

    LevelAssets();
    const TempDir& dir() const { return dir_; }

    // The same pieces for every theme (the theme is drawn at random).
    void Pieces(const std::vector<Piece>& floor, const std::vector<Piece>& twoSides);
    void Cars(int count);
    void Emojis();
    void CoinTemplates();
    // Scene 1 with the generator, session, score, emoji manager, sounds and panels; scenes 0
    // and 2 with a music player each.
    void Scenes();

    // A headless engine on this folder, saving into its own data folder.
    std::unique_ptr<Engine> MakeEngine(uint32_t seed = 1) const;

private:
    TempDir dir_;
};

// Runs frames of `dt` until `seconds` of real time have passed.
void RunFor(Engine& engine, float seconds, float dt = 0.1f);

}  // namespace rh::test
