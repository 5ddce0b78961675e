#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/EngineSystem.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/RenderIndex.h"
#include "platform/render/RenderList.h"
#include "platform/render/RenderScale.h"
#include "platform/render/Renderer.h"

union SDL_Event;

namespace rh {

class Light;
class MeshRenderer;
class ParticleSystem;
class FramePresenter;
class RenderOverlay;
class TrailRenderer;
class Window;

// Owns the window (unless --headless), pumps SDL events to input and to listeners (the UI),
// and at the end of every frame draws the main camera's view of the active renderers, then
// the overlays, then swaps. Mesh renderers, lights, particle systems and trails register while
// enabled; a frame gathers only the mesh renderers whose place may show in the camera's view or
// in its shadow box. Headless it draws nothing but
// still answers the screen size (settings "width" and "height", default 1280 x 720) and logs
// skipped captures. Settings: headless, width, height, fullscreen, vsync (default 1),
// render-scale (auto or full, default auto: the 3D view may be drawn smaller when frames run late),
// present-thread (default 1: a thread of its own shows the frames, see FramePresenter).
class RenderSystem : public EngineSystem {
public:
    RenderSystem();
    ~RenderSystem() override;

    void Attach(Engine& engine) override;  // opens the window, registers the material loader
    void BeginFrame() override;            // pumps SDL events
    void EndFrame() override;              // draws, captures, swaps

    bool headless() const { return !window_; }
    Window* window() const { return window_.get(); }
    int width() const;
    int height() const;
    void SetFullscreen(bool on);
    void ToggleFullscreen();
    bool fullscreen() const;
    // The windowed size (kept for later while fullscreen) and vsync; headless, nothing.
    void SetWindowSize(int width, int height);
    void SetVsync(bool on);
    // Auto lets the 3D view shrink while frames miss their budget; full keeps it whole.
    void SetRenderScaleMode(RenderScale::Mode mode) { scale_.SetMode(mode); }
    void HoldRenderScale(size_t level) { scale_.Hold(level); }
    const RenderScale& renderScale() const { return scale_; }
    // Leaves passes out (RenderPass bits), to measure what each costs.
    void SetPasses(unsigned passes);
    // The window's own size (what it goes back to while fullscreen); headless, the settings'.
    std::pair<int, int> windowSize() const;
    // Whether a window of this size fits the display (always, headless).
    bool FitsDisplay(int width, int height) const;
    // Times the window lost the keyboard focus so far.
    int focusLosses() const;
    // The window's icon, in the assets folder.
    static constexpr const char* kIconFile = "icon.png";

    // What the pump does with each SDL event: input, the fullscreen keys, then the listeners.
    // Tests hand events here to press real keys on a headless engine.
    void HandleEvent(const SDL_Event& e);
    // Called with every SDL event the window pumps, after input has seen it.
    void AddEventListener(std::function<void(const SDL_Event&)> listener);
    void AddOverlay(RenderOverlay* overlay);
    void RemoveOverlay(RenderOverlay* overlay);

    // Captures the next drawn frame at superSize times the size into a PNG at `file` (an
    // absolute path), written on a worker thread. False (and logged) when headless.
    bool RequestCapture(const std::string& file, int superSize);
    // Waits for pending capture writes (tests, quit).
    void FinishCaptures();
    // Frames the present thread put on the window so far (none without one), and a wait
    // until every frame drawn is there.
    int64_t framesShown() const;
    void FinishShowing();

    // Enabled mesh renderers (MeshRenderer calls these).
    void Add(MeshRenderer& r);
    void Remove(MeshRenderer& r);
    const RenderIndex& index() const { return index_; }
    // The enabled lights, particle systems and trails (their RenderMembership fills these).
    template <class C>
    RenderList<C>& Listed();

    // Geometry by description, shared by every renderer of the same mesh, linked to its
    // coarser versions (see MeshBuilder::Coarser).
    const MeshData& MeshFor(const Mesh& mesh);
    // Builds this frame's scene for a view of width x height (also used headless by tests).
    // Each item gets the coarsest version of its mesh whose difference from the full one
    // covers at most kDetailPixels of that view.
    void Gather(RenderScene& out, int width, int height);
    static constexpr float kDetailPixels = 1.0f;
    // That choice for a mesh drawn at `scale` whose nearest point is `distance` from the eye,
    // in a view where a unit one unit away covers `pixelsPerUnit` pixels.
    static const MeshData* DetailFor(const MeshData* mesh, float scale, float distance,
                                     float pixelsPerUnit);
    const RenderStats& stats() const;

private:
    void WritePng(std::string file, int width, int height, std::vector<uint8_t> rgb);
    void StartPresenter(bool vsync);

    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<FramePresenter> presenter_;  // none: the game's thread swaps
    std::vector<std::function<void(const SDL_Event&)>> listeners_;
    std::vector<RenderOverlay*> overlays_;
    std::unordered_map<Mesh, MeshData, MeshHash> meshes_;
    RenderIndex index_;
    RenderList<Light> lights_;
    RenderList<ParticleSystem> particles_;
    RenderList<TrailRenderer> trails_;
    std::vector<RenderIndex::Item> nearby_;
    struct Capture {
        std::string file;
        int superSize;
    };
    std::vector<Capture> captures_;
    struct Writer;
    std::unique_ptr<Writer> writer_;
    RenderStats headlessStats_;
    RenderScale scale_;
    bool warmed_ = false;  // the smaller 3D sizes drawn once
    bool shown_ = false;   // a drawn frame waits to be shown
    unsigned passes_ = kAllPasses;
    int headlessFocusLosses_ = 0;
};

template <>
inline RenderList<Light>& RenderSystem::Listed<Light>() {
    return lights_;
}
template <>
inline RenderList<ParticleSystem>& RenderSystem::Listed<ParticleSystem>() {
    return particles_;
}
template <>
inline RenderList<TrailRenderer>& RenderSystem::Listed<TrailRenderer>() {
    return trails_;
}

}  // namespace rh
