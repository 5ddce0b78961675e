#pragma once

struct SDL_Window;

namespace rh::test {

// The colour the X server shows at the middle of the window (read back from the server, not
// from GL), as 0xRRGGBB; -1 when it cannot be read (no X11 window).
long ShownColour(SDL_Window* window);

}  // namespace rh::test
