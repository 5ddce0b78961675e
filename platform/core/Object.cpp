/*
 * Gives each object its own id and a liveness record that its destructor clears.
 */
#include "platform/core/Object.h"

#include <atomic>

namespace rh {

namespace {
std::atomic<uint64_t> nextId{1};
}

Object::Object() : life_(std::make_shared<Liveness>()), id_(nextId++) { life_->object = this; }

Object::~Object() { life_->object = nullptr; }

}  // namespace rh
