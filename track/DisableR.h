#pragma once
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "track/ITrackCar.h"

namespace rh {

class MeshRenderer;

// Hides scenery far from the player's car: its own renderer and its children's.
class DisableR : public Behaviour {
public:
    Ref<ITrackCar> carHelper;
    Ref<Transform> playerPos;
    Vector3 distant{0.0f};
    Ref<MeshRenderer> mr;
    // Sized on the template; entry i is the renderer of child i.
    std::vector<Ref<MeshRenderer>> childMR;
    int childCount = 0;

    static constexpr float kShowDistance = 200.0f;

    static void Fields(FieldBinder<DisableR>& f);

    void Start() override;
    void Update() override;
};

}  // namespace rh
