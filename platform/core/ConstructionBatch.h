#pragma once

namespace rh {

class Engine;

// New objects made while a batch is open (a template, a scene, a panel built in code) wake
// together once the outermost batch closes, so no component wakes to a half-built tree.
class ConstructionBatch {
public:
    explicit ConstructionBatch(Engine& engine);
    ~ConstructionBatch();
    ConstructionBatch(const ConstructionBatch&) = delete;
    ConstructionBatch& operator=(const ConstructionBatch&) = delete;

private:
    Engine& engine_;
};

}  // namespace rh
