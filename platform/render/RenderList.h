#pragma once
#include <algorithm>
#include <vector>

namespace rh {

// What the render system draws of one kind besides meshes (the sun, particle systems,
// trails): listed while enabled, in creation order, so a frame takes them without a search.
template <class C>
class RenderList {
public:
    void Add(const C& c) {
        auto at = Place(c);
        if (at == items_.end() || *at != &c) items_.insert(at, &c);
    }
    void Remove(const C& c) {
        auto at = Place(c);
        if (at != items_.end() && *at == &c) items_.erase(at);
    }
    const std::vector<const C*>& items() const { return items_; }

private:
    typename std::vector<const C*>::iterator Place(const C& c) {
        return std::lower_bound(items_.begin(), items_.end(), &c, [](const C* a, const C* b) {
            return a->InstanceId() < b->InstanceId();
        });
    }
    std::vector<const C*> items_;
};

}  // namespace rh
