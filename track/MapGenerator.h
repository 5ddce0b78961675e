#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace rh {

class Template;

// Builds the level's road when it starts: one plain piece, then per segment three floor
// pieces and a two-sided piece (the last segment ends in the win place), all under "Root".
class MapGenerator : public Behaviour {
public:
    // Z just beyond the end of the last road built; outlives the scene.
    static float mapPosZ;

    int mapLength = 0;
    const Template* normalMap = nullptr;
    std::vector<const Template*> twoSidesMap;
    std::vector<const Template*> floorMap;
    const Template* winPlace = nullptr;
    Vector3 pos{0.0f};
    int randomMap = 0;
    int startLength = 0;
    int normalLength = 0;
    int levelNum = 0;
    Ref<GameObject> root;

    static constexpr float kPieceLength = 50.0f;
    static constexpr float kShaftShift = 3.0f;
    static constexpr float kShaftLength = 52.0f;
    static constexpr float kSideStep = 21.0f;
    static constexpr int kMaxLevel = 150;

    // Builds the road before any other component of the scene starts.
    int ExecutionOrder() const override { return -100; }
    void Start() override;
    bool WantsUpdate() const override { return false; }

    void Build();
    // The asset paths of a theme: plain road, two-sided folder, floor folder, win place.
    static std::vector<std::string> ThemePaths(int theme);

private:
    bool LoadTheme();
    GameObject* Place(const Template& t);
    void PlaceFloorPiece();
    bool HasRootCollider(const Template& t);
};

}  // namespace rh
