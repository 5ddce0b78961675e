#pragma once
#include <cstddef>
#include <typeinfo>
#include <vector>

namespace rh {

// What one component class converts to, learned a target type at a time. dynamic_cast walks
// the class's bases and compares type names as strings on a miss; here a known answer is one
// pointer compare and an offset. The offset from the component's base to a target is fixed
// for a most-derived class, so one cast per (class, target) pair serves every object of it.
class ClassCasts {
public:
    template <class T, class B>
    T* Cast(B* object) {
        const std::type_info* target = &typeid(T);
        for (const Entry& e : entries_)
            if (e.target == target)
                return e.converts ? reinterpret_cast<T*>(reinterpret_cast<char*>(object) + e.offset)
                                  : nullptr;
        T* t = dynamic_cast<T*>(object);
        Learn(target, t != nullptr,
              t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(object) : 0);
        return t;
    }
    // Target types asked about so far (each was cast once).
    std::size_t learned() const { return entries_.size(); }

private:
    struct Entry {
        const std::type_info* target;
        bool converts;
        std::ptrdiff_t offset;
    };
    void Learn(const std::type_info* target, bool converts, std::ptrdiff_t offset) {
        entries_.push_back({target, converts, offset});
    }
    std::vector<Entry> entries_;
};

}  // namespace rh
