#pragma once
#include <ctime>
#include <string>

#include "platform/core/Behaviour.h"

namespace rh {

// Saves a picture of the screen at four times its resolution when O is pressed.
class ScreenShot : public Behaviour {
public:
    static constexpr int kSuperSize = 4;

    void Update() override;

    // "Image-MM-dd-HH-mm-ss.png" for a local date and time.
    static std::string FileName(const std::tm& local);
};

}  // namespace rh
