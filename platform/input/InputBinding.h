#pragma once
#include <string>

namespace rh {

// One binding as the definition gives it. A two-axis composite is a head binding (path
// "2DVector") followed by its parts, each named "up", "down", "left" or "right".
struct InputBinding {
    std::string name;
    std::string id;
    std::string path;
    std::string action;
    std::string groups;  // ';'-separated binding groups
    bool isComposite = false;
    bool isPartOfComposite = false;

    // A mask matches when each of its non-empty fields matches ours; its groups match when
    // one of its groups is one of ours.
    bool Matches(const InputBinding& mask) const;
};

}  // namespace rh
