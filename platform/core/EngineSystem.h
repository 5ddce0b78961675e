#pragma once

namespace rh {

class Engine;

// A facility the engine steps each frame (input, physics, rendering, audio, network...).
// Systems are stepped in the order they were added.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void Attach(Engine& engine) { engine_ = &engine; }
    virtual void BeginFrame() {}         // pump OS and network events, sample input devices
    virtual void BeforeFixedStep() {}    // after FixedUpdate, before the step
    virtual void FixedStep(float) {}     // one physics step
    virtual void AfterFixedStep() {}     // trigger events
    virtual void EndFrame() {}           // render, UI, audio
    virtual void BeforeSceneUnload() {}  // the scene's objects are still up, the last time
    virtual void OnSceneUnload() {}      // the scene's objects are gone; persistent ones stay

protected:
    Engine& engine() const { return *engine_; }

private:
    Engine* engine_ = nullptr;
};

}  // namespace rh
