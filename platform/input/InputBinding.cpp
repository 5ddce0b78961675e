/*
 * Tests a binding against a mask one field at a time, comparing text exactly and treating groups
 * as lists.
 */
#include "platform/input/InputBinding.h"

#include <sstream>

namespace rh {

namespace {

// Empty pieces don't count, so a mask whose groups are ";" matches no binding, while ours
// "Pad;Keys" against theirs "Keys" gives true.
bool SharesGroup(const std::string& ours, const std::string& theirs) {
    std::istringstream wanted(theirs);
    std::string group;
    while (std::getline(wanted, group, ';')) {
        std::istringstream have(ours);
        std::string mine;
        while (std::getline(have, mine, ';'))
            if (!group.empty() && mine == group) return true;
    }
    return false;
}

}  // namespace

bool InputBinding::Matches(const InputBinding& mask) const {
    if (!mask.name.empty() && mask.name != name) return false;
    if (!mask.id.empty() && mask.id != id) return false;
    if (!mask.path.empty() && mask.path != path) return false;
    if (!mask.action.empty() && mask.action != action) return false;
    if (!mask.groups.empty() && !SharesGroup(groups, mask.groups)) return false;
    return true;
}

}  // namespace rh
