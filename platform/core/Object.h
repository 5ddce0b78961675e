#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace rh {

class Engine;

// Shared between an object and the handles that refer to it; cleared when the object dies.
struct Liveness {
    void* object = nullptr;
};

// Base of everything a handle can refer to (game objects and components).
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint64_t InstanceId() const { return id_; }
    const std::shared_ptr<Liveness>& Life() const { return life_; }
    // True from the moment a destroy has been asked for (the object still lives until the
    // end of the frame).
    bool IsDestroying() const { return destroying_; }
    void MarkDestroying() { destroying_ = true; }

private:
    std::shared_ptr<Liveness> life_;
    uint64_t id_;
    bool destroying_ = false;
};

}  // namespace rh
