#pragma once

namespace rh {

// An online object that must act on the other players' devices when the local car touches it.
class IOthersOnline {
public:
    virtual ~IOthersOnline() = default;
    virtual void DoOthers() = 0;
};

}  // namespace rh
