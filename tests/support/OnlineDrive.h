#pragma once
#include <functional>
#include <string>

#include "tests/support/TestDriver.h"

namespace rh {

// One online match with the test driver, on the real clock (the other player is another
// process): meet in a room through the main menu's lobby (quick match), race in scene 2, and
// come back to scene 0.
struct OnlineDriveOptions {
    std::string server;  // "host:port"; empty: the embedded server on its default port
    int car = 0;
    std::string name;     // the nickname, saved before the lobby asks for one
    std::string dataDir;  // empty: a scratch folder
    float frameTime = 1.0f / 60.0f;
    // Leave the room as soon as the match scene has loaded, before the race starts.
    bool leaveBeforeStart = false;
    // Stand still at the start instead of racing (the match then ends by the master's timer).
    bool park = false;
    double timeoutSeconds = 420.0;
    bool verbose = false;  // echo the game's log to stderr
    bool window = false;   // race in a window instead of headless
    std::string script;    // timed steps for the engine's script player (screenshots)
    std::function<void(const std::string&)> trace;
};
struct OnlineDriveResult {
    DriveResult race;
    bool backInMenu = false;  // scene 0 was loaded again after the match
    int startBalance = 0;     // the saved "Coin" before the match
    int balance = 0;          // the saved "Coin" once back in the menu
    // "start=<n> balance=<n> menu=yes|no"
    std::string Line() const;
};
OnlineDriveResult DriveOnline(const OnlineDriveOptions& options);

}  // namespace rh
