#pragma once

namespace rh {

class Engine;

// The browser build's frame loop: the browser calls a frame once per display refresh (a loop
// of our own would freeze the page). The engine is handed over and lives as long as the page.
class BrowserLoop {
public:
    static void Run(Engine& engine, long frames);
};

}  // namespace rh
