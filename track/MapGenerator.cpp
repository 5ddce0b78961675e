/*
 * Lays the road piece by piece along z, with pos as the shared cursor: each placement reads it and
 * then moves it on, so the order of the calls is the layout. Start runs Build and then syncs the
 * physics world. Build relies on LoadTheme having filled the four template fields, since it
 * dereferences them without further checks. The finished length is left in mapPosZ.
 */
#include "track/MapGenerator.h"

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PlayerPrefs.h"

namespace rh {

float MapGenerator::mapPosZ = 0.0f;

namespace {
const char* kThemes[] = {"Blue", "Yellow", "Purple"};
const Quaternion kNoRotation{1, 0, 0, 0};
}  // namespace

// LoadTheme picks these paths by index, so their order must not change. Theme 0 gives
// "MapObject/Blue/Normal/Road Blue" first. The theme must be a valid index into kThemes.
std::vector<std::string> MapGenerator::ThemePaths(int theme) {
    const std::string name = kThemes[theme];
    const std::string base = "MapObject/" + name;
    return {base + "/Normal/Road " + name, base + "/TwoSides", base + "/Normal",
            base + "/Win/Win Place"};
}

void MapGenerator::Start() {
    Build();
    // The road enters the physics world in the frame that builds it, behind the loading
    // panel, rather than in the first step of play (thousands of colliders at level 150),
    // and a query in that frame sees it.
    if (auto* physics = engine().System<PhysicsWorld>()) physics->SyncTransforms();
}

void MapGenerator::Build() {
    auto* prefs = engine().System<PlayerPrefs>();
    levelNum = prefs ? prefs->GetInt("Level") : 0;
    // Level 0 gives 2 segments and level 150 gives 152; higher levels stay at 152.
    mapLength = levelNum <= kMaxLevel ? levelNum + 2 : kMaxLevel + 2;

    GameObject* r = engine().CreateGameObject("Root");
    r->tag = "Root";
    root = r;
    GameObject* obstacles = engine().CreateGameObject("Obstacles");
    obstacles->transform().SetParent(&r->transform(), true);

    randomMap = engine().random().Range(0, 3);
    // The upper bound is exclusive, so this is always 1, just as Range(3, 4) below always gives 3.
    startLength = engine().random().Range(1, 2);
    // With an incomplete theme the root stays empty and mapPosZ keeps its earlier value.
    if (!LoadTheme()) return;

    pos = Vector3(0.0f);
    for (int i = 0; i < startLength; ++i) {
        Place(*normalMap);
        pos.z += kPieceLength;
    }

    for (int i = 0; i < mapLength; ++i) {
        normalLength = engine().random().Range(3, 4);
        for (int n = 0; n < normalLength; ++n) PlaceFloorPiece();

        const bool last = i == mapLength - 1;
        GameObject* piece = nullptr;
        if (last) {
            piece = engine().Instantiate(*winPlace, pos, kNoRotation);
        } else {
            const auto& side =
                *twoSidesMap[engine().random().Range(0, static_cast<int>(twoSidesMap.size()))];
            piece = engine().Instantiate(side, pos, kNoRotation);
            if (piece) {
                piece->transform().SetRotation(EulerDegrees(0, 180, 0));
                // The piece itself stands at the old x; only what follows is shifted. After one
                // "Left" from x 0 the road goes on at -21, after a second at -42.
                if (piece->tag == "Left") pos.x -= kSideStep;
                if (piece->tag == "Right") pos.x += kSideStep;
            }
        }
        if (piece) piece->transform().SetParent(&r->transform(), true);
        pos.z += kPieceLength;
        // At level 0 without shafts: 50 for the opening piece plus two segments of 200 gives 450.
        // Each rotating shaft adds 2 more.
        if (last) mapPosZ = pos.z;
    }
}

GameObject* MapGenerator::Place(const Template& t) {
    GameObject* piece = engine().Instantiate(t, pos, kNoRotation);
    if (piece) piece->transform().SetParent(&root->transform(), true);
    return piece;
}

void MapGenerator::PlaceFloorPiece() {
    const int index = engine().random().Range(0, static_cast<int>(floorMap.size()));
    GameObject* piece = Place(*floorMap[index]);
    // With the cursor at z 50, a shaft is moved to 53 and the next piece goes to 102. A piece that
    // could not be made still uses up 50, which keeps the cursor moving.
    if (piece && piece->tag == "Rotating Shaft") {
        piece->transform().SetPosition(Vector3(pos.x, pos.y, pos.z + kShaftShift));
        pos.z += kShaftLength;
    } else {
        pos.z += kPieceLength;
    }
}

bool MapGenerator::LoadTheme() {
    const auto paths = ThemePaths(randomMap);
    auto& assets = engine().assets();
    normalMap = assets.Load<Template>(paths[0]);
    // LoadAll results are appended one by one below, so entries from an earlier load must go
    // first.
    twoSidesMap.clear();
    for (const Template* t : assets.LoadAll<Template>(paths[1]))
        if (HasRootCollider(*t)) twoSidesMap.push_back(t);
    floorMap = assets.LoadAll<Template>(paths[2]);
    winPlace = assets.Load<Template>(paths[3]);

    // The stored pieces are the game's own data: a gap here is a broken install.
    std::string missing;
    // All gaps are gathered before reporting, so one log line names every missing path.
    if (!normalMap) missing += " " + paths[0];
    if (twoSidesMap.empty()) missing += " " + paths[1] + " (no piece with a collider on its root)";
    if (floorMap.empty()) missing += " " + paths[2] + " (empty)";
    if (!winPlace) missing += " " + paths[3];
    if (missing.empty()) return true;
    log().Error("MapGenerator: theme " + std::string(kThemes[randomMap]) + " lacks" + missing);
    return false;
}

// Reads the template's document instead of creating an instance. Only the root's own components
// count, and a type the registry does not know is passed over.
bool MapGenerator::HasRootCollider(const Template& t) {
    const auto& comps = t.doc().value("components", nlohmann::json::array());
    for (const auto& c : comps) {
        const ComponentRegistry::Entry* entry = engine().registry().Find(c.value("type", ""));
        if (entry && entry->IsA<Collider>()) return true;
    }
    return false;
}

}  // namespace rh
