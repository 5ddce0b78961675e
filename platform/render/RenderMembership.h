#pragma once

namespace rh {

template <class C>
class RenderList;

// A component's place in the render system's list of its kind: it joins when enabled and
// leaves when disabled or destroyed, so a frame never draws one that is gone. Headless, or
// without a render system, it stays out.
template <class C>
class RenderMembership {
public:
    explicit RenderMembership(C& owner) : owner_(owner) {}
    ~RenderMembership() { Leave(); }
    RenderMembership(const RenderMembership&) = delete;
    RenderMembership& operator=(const RenderMembership&) = delete;

    void Join();
    void Leave();

private:
    C& owner_;
    RenderList<C>* list_ = nullptr;
};

}  // namespace rh
