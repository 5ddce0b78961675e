/*
 * Maintains an ordered array of components in which each listed one stores its own index. Insert
 * and Compact shift entries and so renumber them; Remove only clears one, leaving the other
 * indexes valid until Compact closes the gaps.
 */
#include "platform/core/HookList.h"

#include <algorithm>

#include "platform/core/Behaviour.h"

namespace rh {

void HookList::Insert(Behaviour* c) {
    if (c->*slot_ != kUnlisted) return;
    const int order = c->ExecutionOrder();
    auto pos = items_.end();
    // Most components share the default order and go at the end.
    auto last = std::find_if(items_.rbegin(), items_.rend(), [](Behaviour* b) { return b; });
    if (last != items_.rend() && order < (*last)->ExecutionOrder())
        pos = std::upper_bound(items_.begin(), items_.end(), order,
                               [](int o, Behaviour* b) { return b && o < b->ExecutionOrder(); });
    const size_t at = size_t(pos - items_.begin());
    items_.insert(pos, c);
    ++listed_;
    // Only entries from the insertion point on have moved: with orders 0, 0, 5, a new 0 lands at
    // index 2 and the 5 goes to 3.
    Renumber(at);
}

void HookList::Remove(Behaviour* c) {
    const size_t at = c->*slot_;
    if (at == kUnlisted) return;
    items_[at] = nullptr;
    c->*slot_ = kUnlisted;
    --listed_;
    holes_ = true;
}

void HookList::Compact() {
    if (!holes_) return;
    std::erase(items_, nullptr);
    holes_ = false;
    Renumber(0);
}

void HookList::Renumber(size_t from) {
    for (size_t i = from; i < items_.size(); ++i)
        if (items_[i]) items_[i]->*slot_ = i;
}

}  // namespace rh
