#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/RenderOverlay.h"

namespace rh {

class AssetDatabase;
class Camera;
class Light;
class MeshRenderer;
class ParticleSystem;
class TrailRenderer;

// What one frame draws, gathered by the render system from the scene.
struct RenderScene {
    struct Item {
        const MeshRenderer* renderer;
        const MeshData* mesh;  // shared by every item of the same mesh
        glm::mat4 model;
        Color color;
        Vector3 emission;
        bool unlit, castShadows, receiveShadows;
    };
    const Camera* camera = nullptr;
    const Light* light = nullptr;
    std::vector<Item> items;
    std::vector<const ParticleSystem*> particles;
    std::vector<const TrailRenderer*> trails;
    double time = 0.0;  // game time (trail fading)
};

struct RenderStats {
    int submitted = 0;  // mesh renderers near enough to be considered
    int drawn = 0;      // left after frustum culling
    int culled = 0;
    int shadowCasters = 0;
    int triangles = 0;
    int viewWidth = 0;  // what the 3D view was drawn at
};

// The passes of a frame, as bits: a benchmark leaves some out to see what each costs.
enum RenderPass : unsigned {
    kShadowPass = 1u << 0,
    kOpaquePass = 1u << 1,
    kSkyPass = 1u << 2,
    kTransparentPass = 1u << 3,
    kEffectsPass = 1u << 4,
    kUiPass = 1u << 5,
    kScaleUpPass = 1u << 6,
    kShowPass = 1u << 7,  // the swap, which the render system does
    kAllPasses = (1u << 8) - 1,
};

// The OpenGL 3.3 core renderer: flat-shaded meshes with one directional light and its shadow
// map, a sky gradient, distance fog, CPU-built particle and trail quads, then the UI overlay.
// A frame runs in passes: cull, shadow, sky, opaque, transparent, effects, UI. Meshes are
// drawn as instanced batches, one per mesh. Needs a current GL context.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles the shaders, read from `assets` ("Shaders/...").
    bool Init(AssetDatabase& assets, std::string& error);
    // Draws into the bound framebuffer of that size; the 3D view at viewScale of each side,
    // stretched over it, the UI at full size. Under a software rasteriser a scaled view shows
    // what the call two before drew (or one before) when those were scaled too, through the
    // same camera, so the driver need not wait for it; elsewhere it shows its own.
    void Draw(const RenderScene& scene, const UiDrawList* ui, int width, int height,
              float viewScale = 1.0f);
    // Hands the drawn frame to the driver without waiting for it.
    void Flush();
    // Draws into an offscreen target at the size and reads it back, rows top first, RGB.
    bool DrawOffscreen(const RenderScene& scene, const UiDrawList* ui, int width, int height,
                       std::vector<uint8_t>& rgb);
    const RenderStats& stats() const { return stats_; }
    // Which passes run (all by default); for measuring, never for the game.
    void SetPasses(unsigned passes) { passes_ = passes; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
    unsigned passes_ = kAllPasses;
};

}  // namespace rh
