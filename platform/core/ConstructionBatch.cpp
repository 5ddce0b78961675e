/*
 * Ties one level of the engine's construction count to this object's lifetime, so batches nest by
 * scope.
 */
#include "platform/core/ConstructionBatch.h"

#include "platform/core/Engine.h"

namespace rh {

ConstructionBatch::ConstructionBatch(Engine& engine) : engine_(engine) {
    engine_.BeginConstruction();
}

ConstructionBatch::~ConstructionBatch() {
    engine_.EndConstruction();
}

}  // namespace rh
