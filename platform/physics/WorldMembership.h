#pragma once

namespace rh {

class PhysicsWorld;

// A physics component's place in the engine's physics world: it joins when enabled and leaves
// when disabled or destroyed, so the world never keeps a component that is gone. Declared as
// the component's last member, it leaves before the rest of the component is torn down.
template <class C>
class WorldMembership {
public:
    WorldMembership(C& owner, const char* kind) : owner_(owner), kind_(kind) {}
    ~WorldMembership() { Leave(); }
    WorldMembership(const WorldMembership&) = delete;
    WorldMembership& operator=(const WorldMembership&) = delete;

    // Joins the engine's world; without one it warns and stays out. True when in.
    bool Join();
    void Leave();

    PhysicsWorld* get() const { return world_; }
    PhysicsWorld* operator->() const { return world_; }
    explicit operator bool() const { return world_ != nullptr; }

private:
    C& owner_;
    const char* kind_;
    PhysicsWorld* world_ = nullptr;
};

}  // namespace rh
