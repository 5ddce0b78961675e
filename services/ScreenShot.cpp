/*
 * Watches the keyboard on each update and, in the frame where O goes down, captures the screen to
 * a PNG named after the local time.
 */
#include "services/ScreenShot.h"

#include <cstdio>

#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/render/ScreenCapture.h"

namespace rh {

std::string ScreenShot::FileName(const std::tm& local) {
    char name[64];
    // tm_mon counts from 0, hence the added 1: 5 March, 09:07:02 gives Image-03-05-09-07-02.png.
    std::snprintf(name, sizeof(name), "Image-%02d-%02d-%02d-%02d-%02d.png", local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

void ScreenShot::Update() {
    // Read straight from the keyboard: the key is no action of the game.
    InputSystem* input = engine().System<InputSystem>();
    if (!input || !input->WasControlPressedThisFrame("<Keyboard>/o")) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ScreenCapture::CaptureScreenshot(engine(), FileName(local), kSuperSize);
}

}  // namespace rh
