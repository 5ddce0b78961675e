#pragma once

namespace rh {

// Parses the command line, builds the engine with every facility and component, and runs the
// frame loop until the game quits or --frames is reached.
int RunApp(int argc, char** argv);

}  // namespace rh
