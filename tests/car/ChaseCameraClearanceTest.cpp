#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "tests/support/TestDriver.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// A ring standing over the road (the waypoint arch, the circle's hoops), in the world.
struct Ring {
    Vector3 centre, axis;
    float radius, tube;
    std::string piece;
    // Distance from `p` to the tube's surface (negative inside it).
    float Clearance(const Vector3& p) const {
        Vector3 v = p - centre;
        float along = glm::dot(v, axis);
        float across = glm::length(v - along * axis);
        return std::hypot(along, across - radius) - tube;
    }
};

std::vector<Ring> RingsOfTheTrack(Engine& engine) {
    std::vector<Ring> rings;
    for (MeshFilter* f : engine.FindObjectsOfType<MeshFilter>()) {
        Transform& t = f->transform();
        for (const MeshPart& part : f->mesh.parts) {
            if (part.shape != MeshShape::Torus) continue;
            Vector3 axis = t.rotation() * (EulerDegrees(part.rotation) * Vector3(0, 1, 0));
            // Lying flat (a rim on the ground) the camera cannot reach it from above the road.
            if (std::abs(axis.y) > 0.5f) continue;
            const float scale = t.lossyScale().x;
            Transform* root = &t;
            while (root->parent() && root->parent()->gameObject().tag != "Root")
                root = root->parent();
            rings.push_back({t.TransformPoint(part.offset), glm::normalize(axis),
                             part.radius * scale, part.tube * scale, root->gameObject().name});
        }
    }
    return rings;
}

// Over whole levels the chase camera never comes so close to a ring over the road that the
// ring fills the view (closer than the camera's near plane, or inside the tube), and no ring
// stands between the camera and the car for longer than a tenth of a second.
TEST(ChaseCameraClearance, TheCameraStaysClearOfTheRingsOverTheRoad) {
    constexpr int kMostFramesHidden = 6;
    int ringsPassed = 0;
    for (auto [level, seed] : {std::pair{5, 3}, std::pair{12, 7}, std::pair{20, 11}}) {
        SCOPED_TRACE("level " + std::to_string(level) + ", seed " + std::to_string(seed));
        Settings s;
        s.Set("seed", std::to_string(seed));
        auto engine = test::MakeEngine(s);
        engine->System<PlayerPrefs>()->SetInt("Level", level);
        ASSERT_TRUE(engine->LoadSceneNow(1));
        TestDriver driver(*engine);
        engine->RunFrame(1.0f / 60.0f);
        const std::vector<Ring> rings = RingsOfTheTrack(*engine);
        Camera* camera = engine->FindObjectOfType<Camera>();
        ASSERT_NE(camera, nullptr);
        std::vector<bool> passed(rings.size(), false);
        float worst = 1e9f;
        int run = 0, longest = 0;
        std::string hidPiece, longestPiece;
        std::string worstPiece;
        for (int frame = 0; frame < 60 * (level * 10 + 70) && !driver.finished(); ++frame) {
            driver.Step();
            engine->RunFrame(1.0f / 60.0f);
            const Vector3 eye = camera->transform().position();
            // The line of sight to the car's middle, sampled; the ends are the eye and the car.
            if (GameObject* car = engine->FindWithTag("Player")) {
                const Vector3 at = car->transform().position() + Vector3(0, 0.6f, 0);
                bool hidden = false;
                for (const Ring& r : rings)
                    for (int k = 1; k < 20 && !hidden; ++k)
                        if (r.Clearance(eye + (at - eye) * (float(k) / 20.0f)) < 0.0f) {
                            hidden = true;
                            hidPiece = r.piece;
                        }
                run = hidden ? run + 1 : 0;
                if (run > longest) {
                    longest = run;
                    longestPiece = hidPiece;
                }
            }
            for (size_t i = 0; i < rings.size(); ++i) {
                const float clear = rings[i].Clearance(eye);
                if (clear < worst) {
                    worst = clear;
                    worstPiece = rings[i].piece;
                }
                if (std::abs(glm::dot(eye - rings[i].centre, rings[i].axis)) < 1.0f)
                    passed[i] = true;
            }
        }
        for (bool p : passed) ringsPassed += p ? 1 : 0;
        EXPECT_GT(worst, camera->nearClipPlane + 0.2f) << "closest at " << worstPiece;
        EXPECT_LE(longest, kMostFramesHidden) << "the car hidden behind " << longestPiece;
    }
    EXPECT_GE(ringsPassed, 3) << "the runs must take the camera through some rings";
}

}  // namespace
}  // namespace rh
