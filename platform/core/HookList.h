#pragma once
#include <cstddef>
#include <vector>

namespace rh {

class Behaviour;

// The components that take part in one frame hook (Update, FixedUpdate), by execution order
// and then by the order they woke. Each component keeps its place in the list, so taking it
// out costs no search: its entry is cleared and the holes go in one pass later.
class HookList {
public:
    static constexpr size_t kUnlisted = static_cast<size_t>(-1);

    explicit HookList(size_t Behaviour::*slot) : slot_(slot) {}

    void Insert(Behaviour* c);
    void Remove(Behaviour* c);
    void Compact();
    size_t size() const { return items_.size(); }
    // Components listed, holes not counted.
    size_t listed() const { return listed_; }
    // Null where a component was taken out since the last Compact.
    Behaviour* operator[](size_t i) const { return items_[i]; }

private:
    void Renumber(size_t from);

    std::vector<Behaviour*> items_;
    size_t Behaviour::*slot_;
    size_t listed_ = 0;
    bool holes_ = false;
};

}  // namespace rh
