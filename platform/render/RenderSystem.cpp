#include "platform/render/RenderSystem.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/assets/AssetDatabase.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/FramePresenter.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticlePreset.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderOverlay.h"
#include "platform/render/ShaderSource.h"
#include "platform/render/TrailRenderer.h"
#include "platform/render/Window.h"

#ifdef __EMSCRIPTEN__
#include "platform/render/BrowserCanvas.h"
#endif

namespace rh {

#ifdef __EMSCRIPTEN__
// The browser build has no threads: a capture is written at once and handed to the player as
// a download.
struct RenderSystem::Writer {
    struct Job {
        std::string file;
        int width, height;
        std::vector<uint8_t> rgb;
    };
    explicit Writer(Log& log) : log_(log) {}
    void Push(Job job) {
        std::error_code ec;
        auto parent = std::filesystem::path(job.file).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (!stbi_write_png(job.file.c_str(), job.width, job.height, 3, job.rgb.data(),
                            job.width * 3)) {
            log_.Error("Screen capture could not be written to " + job.file);
            return;
        }
        log_.Info("Screen captured to " + job.file + " (" + std::to_string(job.width) + "x" +
                  std::to_string(job.height) + ")");
        BrowserCanvas::Download(job.file);
    }
    void Wait() {}

private:
    Log& log_;
};
#else
// Writes captured frames to PNG files off the main thread.
struct RenderSystem::Writer {
    struct Job {
        std::string file;
        int width, height;
        std::vector<uint8_t> rgb;
    };
    explicit Writer(Log& log) : log_(log), thread_([this] { Run(); }) {}
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void Push(Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return jobs_.empty() && !busy_; });
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            Write(job);
            lock.lock();
            busy_ = false;
            done_.notify_all();
        }
    }
    void Write(const Job& job) {
        std::error_code ec;
        auto parent = std::filesystem::path(job.file).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (stbi_write_png(job.file.c_str(), job.width, job.height, 3, job.rgb.data(),
                           job.width * 3))
            log_.Info("Screen captured to " + job.file + " (" + std::to_string(job.width) + "x" +
                      std::to_string(job.height) + ")");
        else
            log_.Error("Screen capture could not be written to " + job.file);
    }

    Log& log_;
    std::mutex mutex_;
    std::condition_variable cv_, done_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    bool busy_ = false;
    std::thread thread_;
};
#endif

RenderSystem::RenderSystem() : index_([this](const Mesh& m) { return &MeshFor(m); }) {}

RenderSystem::~RenderSystem() {
    writer_.reset();
    presenter_.reset();  // shows what it was handed, then lets go of its context
    renderer_.reset();   // the GL objects go before the context does
    window_.reset();
}

void RenderSystem::Attach(Engine& engine) {
    EngineSystem::Attach(engine);
    Material::RegisterLoader(engine.assets());
    ParticlePreset::RegisterLoader(engine.assets());
    ShaderSource::RegisterLoader(engine.assets());
    writer_ = std::make_unique<Writer>(engine.log());
    const Settings& s = engine.settings();
    if (s.GetBool("headless")) return;
    auto window = std::make_unique<Window>();
    std::string error;
    int w = std::clamp(s.GetInt("width", 1280), 64, 16384);
    int h = std::clamp(s.GetInt("height", 720), 64, 16384);
    // A second game on the same data folder plays another profile; the title says which.
    std::string title = s.Has("profile") ? "Roadhop (profile " + s.Get("profile") + ")" : "Roadhop";
    if (!window->Open(title, w, h, s.GetBool("fullscreen"), s.GetBool("vsync", true), error)) {
        engine.log().Error("No window: " + error + "; running without one");
        return;
    }
    auto renderer = std::make_unique<Renderer>();
    if (!renderer->Init(engine.assets(), error)) {
        engine.log().Error("No renderer: " + error + "; running without a window");
        return;
    }
    if (!window->SetIcon(engine.assets().root() + "/" + kIconFile, error))
        engine.log().Warning("Window icon: " + error);
    window_ = std::move(window);
    renderer_ = std::move(renderer);
    if (s.GetBool("present-thread", true)) StartPresenter(s.GetBool("vsync", true));
    const std::string scale = s.Get("render-scale", "auto");
    if (scale != "auto" && scale != "full")
        engine.log().Warning("render-scale \"" + scale + "\" is neither auto nor full; using auto");
    scale_.SetMode(scale == "full" ? RenderScale::Mode::Full : RenderScale::Mode::Auto);
    if (auto* input = engine.System<InputSystem>()) input->OpenSdlGamepads();
}

int RenderSystem::width() const {
    if (window_) return window_->width();
    return std::clamp(engine().settings().GetInt("width", 1280), 1, 16384);
}

int RenderSystem::height() const {
    if (window_) return window_->height();
    return std::clamp(engine().settings().GetInt("height", 720), 1, 16384);
}

void RenderSystem::SetFullscreen(bool on) {
    if (window_) window_->SetFullscreen(on);
}

void RenderSystem::ToggleFullscreen() {
    if (window_) window_->ToggleFullscreen();
}

bool RenderSystem::fullscreen() const {
    return window_ && window_->fullscreen();
}

void RenderSystem::SetWindowSize(int width, int height) {
    if (window_) window_->SetWindowedSize(width, height);
}

std::pair<int, int> RenderSystem::windowSize() const {
    if (window_) return window_->windowedSize();
    return {width(), height()};
}

bool RenderSystem::FitsDisplay(int width, int height) const {
    return !window_ || window_->FitsDisplay(width, height);
}

int RenderSystem::focusLosses() const {
    return window_ ? window_->focusLosses() : headlessFocusLosses_;
}

void RenderSystem::SetVsync(bool on) {
    if (window_) window_->SetVsync(on);
    if (presenter_) presenter_->SetVsync(on);
}

void RenderSystem::StartPresenter(bool vsync) {
#ifdef __EMSCRIPTEN__
    (void)vsync;  // the browser shows the canvas itself
#else
    auto presenter = std::make_unique<FramePresenter>(*window_);
    std::string error;
    if (presenter->Start(vsync, error))
        presenter_ = std::move(presenter);
    else
        engine().log().Info("Frames shown by the game's thread: " + error);
#endif
}

int64_t RenderSystem::framesShown() const {
    return presenter_ ? presenter_->presented() : 0;
}

void RenderSystem::FinishShowing() {
    if (presenter_) presenter_->Finish();
}

void RenderSystem::SetPasses(unsigned passes) {
    passes_ = passes;
    if (renderer_) renderer_->SetPasses(passes);
}

void RenderSystem::AddEventListener(std::function<void(const SDL_Event&)> listener) {
    listeners_.push_back(std::move(listener));
}

void RenderSystem::AddOverlay(RenderOverlay* overlay) {
    overlays_.push_back(overlay);
}

void RenderSystem::RemoveOverlay(RenderOverlay* overlay) {
    std::erase(overlays_, overlay);
}

void RenderSystem::BeginFrame() {
    if (!window_) return;
    bool open = window_->PumpEvents([&](const SDL_Event& e) { HandleEvent(e); });
    if (!open) engine().RequestQuit();
}

void RenderSystem::HandleEvent(const SDL_Event& e) {
    // The window counts its own; a headless engine counts what it is handed.
    if (!window_ && e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        ++headlessFocusLosses_;
    // Input sees the event first (the InputSystem may not be added yet in tests).
    if (InputSystem* input = engine().System<InputSystem>()) input->HandleSdlEvent(e);
    if (window_ && e.type == SDL_KEYDOWN && !e.key.repeat &&
        (e.key.keysym.sym == SDLK_F11 ||
         (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))))
        window_->ToggleFullscreen();
    for (auto& l : listeners_) l(e);
}

const MeshData& RenderSystem::MeshFor(const Mesh& mesh) {
    if (auto it = meshes_.find(mesh); it != meshes_.end()) return it->second;
    // Elements of the map keep their place however it grows, so the chain of coarser
    // versions can point into it.
    MeshData& built = meshes_.emplace(mesh, MeshBuilder::Build(mesh)).first->second;
    Mesh coarse;
    float error = 0.0f;
    if (MeshBuilder::Coarser(mesh, coarse, error)) {
        const MeshData& next = MeshFor(coarse);
        if (next.triangleCount() < built.triangleCount()) {
            built.coarser = &next;
            built.coarserError = error;
        }
    }
    return built;
}

const MeshData* RenderSystem::DetailFor(const MeshData* mesh, float scale, float distance,
                                        float pixelsPerUnit) {
    // Nearer than this the difference could be seen whatever the error.
    if (!mesh || !(distance > 0.0f)) return mesh;
    const float pixelsPerError = scale * pixelsPerUnit / distance;
    while (mesh->coarser && mesh->coarserError * pixelsPerError <= kDetailPixels)
        mesh = mesh->coarser;
    return mesh;
}

void RenderSystem::Add(MeshRenderer& r) {
    index_.Add(r);
}

void RenderSystem::Remove(MeshRenderer& r) {
    index_.Remove(r);
}

namespace {

// Grows [min, max] on the ground plane over the box that `viewProj` maps onto its clip cube.
void Reach(const glm::mat4& viewProj, Vector2& min, Vector2& max) {
    const glm::mat4 inv = glm::inverse(viewProj);
    for (int i = 0; i < 8; ++i) {
        glm::vec4 p = inv * glm::vec4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
        if (std::abs(p.w) < 1e-9f) continue;
        const Vector2 xz(p.x / p.w, p.z / p.w);
        min = glm::min(min, xz);
        max = glm::max(max, xz);
    }
}

}  // namespace

void RenderSystem::Gather(RenderScene& out, int width, int height) {
    out = {};
    out.camera = Camera::Main(engine());
    out.time = engine().time().time;
    if (!lights_.items().empty()) out.light = lights_.items().front();
    for (const ParticleSystem* ps : particles_.items())
        if (ps->particleCount() > 0) out.particles.push_back(ps);
    for (const TrailRenderer* tr : trails_.items())
        if (tr->positionCount() > 0) out.trails.push_back(tr);
    if (!out.camera) return;  // nothing is seen, nothing casts

    const Transform& eye = out.camera->transform();
    const float aspect = float(width) / float(std::max(height, 1));
    Vector2 min(1e30f), max(-1e30f);
    Reach(out.camera->ProjectionMatrix(aspect) * out.camera->ViewMatrix(), min, max);
    if (out.light && out.light->shadows)
        Reach(out.light->ShadowViewProjection(eye.position(), eye.forward()), min, max);
    nearby_.clear();
    index_.Collect(min, max, nearby_);
    // Creation order, as the scene lists them: the same order every frame.
    std::sort(nearby_.begin(), nearby_.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    out.items.reserve(nearby_.size());
    // Pixels a unit covers one unit from the eye, at the middle of the view.
    const float fov = std::clamp(out.camera->fieldOfView, 1.0f, 179.0f) * kDeg2Rad;
    const float pixelsPerUnit = float(std::max(height, 1)) / (2.0f * std::tan(fov * 0.5f));
    const Vector3 eyeAt = eye.position();
    for (const RenderIndex::Item& n : nearby_) {
        const MeshRenderer& mr = *n.renderer;
        // The nearest the item's sphere comes: what it shows at its largest. The shadow pass
        // draws the same version, so a shadow never disagrees with what casts it.
        const float distance = glm::length(Vector3((*n.model)[3]) - eyeAt) - n.radius;
        const MeshData* mesh = DetailFor(n.mesh, n.scale, distance, pixelsPerUnit);
        out.items.push_back({&mr, mesh, *n.model, mr.finalColor(), mr.emission(),
                             mr.material && mr.material->unlit, mr.castShadows, mr.receiveShadows});
    }
}

const RenderStats& RenderSystem::stats() const {
    return renderer_ ? renderer_->stats() : headlessStats_;
}

bool RenderSystem::RequestCapture(const std::string& file, int superSize) {
    if (!window_) {
        engine().log().Warning("Screen capture skipped (no window): " + file);
        return false;
    }
    captures_.push_back({file, std::clamp(superSize, 1, 8)});
    return true;
}

void RenderSystem::FinishCaptures() {
    if (writer_) writer_->Wait();
}

void RenderSystem::EndFrame() {
    if (!window_) {
        captures_.clear();
        return;
    }
    const int w = window_->width(), h = window_->height();
    RenderScene scene;
    // A larger capture sees more detail: the versions are chosen for its size.
    int detail = 1;
    for (const Capture& c : captures_) detail = std::max(detail, c.superSize);
    Gather(scene, w * detail, h * detail);
    UiDrawList ui;
    for (RenderOverlay* o : overlays_) o->BuildOverlay(ui, w, h);
    scale_.Frame(engine().time().realDeltaTime);
    // Without the present thread the last frame is shown only now (this one gathered
    // already): a software rasteriser draws it while this frame's game ran, as a graphics
    // card's queue would, rather than holding the game up in the swap.
    if (!presenter_ && shown_ && (passes_ & kShowPass)) window_->Swap();
    if (!warmed_ && scene.camera && scale_.mode() == RenderScale::Mode::Auto) {
        // A software rasteriser compiles its code for each kind of target on first use: the
        // first 3D frame draws the smaller sizes once too (the real frame overwrites them), so
        // a later step down does not stall for that.
        warmed_ = true;
        if (presenter_) presenter_->Finish();  // these land on the back buffer at once
        for (size_t l = 1; l < RenderScale::kLevelCount; ++l)
            renderer_->Draw(scene, nullptr, w, h, RenderScale::kLevels[l]);
    }
    renderer_->Draw(scene, &ui, w, h, scale_.scale());
    // The drawing above is only queued; the captures' target switch would set it going while
    // the window may still be taking the last frame from the back buffer.
    if (presenter_ && !captures_.empty()) presenter_->Finish();
    for (const Capture& c : captures_) {
        int cw = w * c.superSize, ch = h * c.superSize;
        UiDrawList big;
        for (RenderOverlay* o : overlays_) o->BuildOverlay(big, cw, ch);
        std::vector<uint8_t> rgb;
        if (renderer_->DrawOffscreen(scene, &big, cw, ch, rgb))
            writer_->Push({c.file, cw, ch, std::move(rgb)});
        else
            engine().log().Error("Screen capture of " + std::to_string(cw) + "x" +
                                 std::to_string(ch) + " is too large for the driver: " + c.file);
    }
    captures_.clear();
    if (presenter_ && (passes_ & kShowPass))
        presenter_->Submit();
    else
        renderer_->Flush();
    shown_ = true;
}

void RenderSystem::WritePng(std::string file, int width, int height, std::vector<uint8_t> rgb) {
    writer_->Push({std::move(file), width, height, std::move(rgb)});
}

}  // namespace rh
