#pragma once
#include <string>
#include <vector>

#include "platform/core/EngineSystem.h"

namespace rh {

// One timed step of a scripted run.
struct ScriptStep {
    enum class Kind { Press, Release, Click, Type, Key, Screenshot, Quit, Log };
    double time = 0.0;  // seconds of real time since the run started
    Kind kind = Kind::Quit;
    std::string arg;    // control path, object name, text, file, or key
    int superSize = 1;  // screenshots
    int line = 0;
};

// Plays a script of timed steps from --script FILE, one per line:
//   <seconds> press <control path>      e.g. 0.5 press <Keyboard>/space
//   <seconds> release <control path>
//   <seconds> click <object name>       presses and releases the widget's centre
//   <seconds> type <text>               into the focused input field
//   <seconds> key <backspace|delete|left|right|enter>
//   <seconds> screenshot <file> [superSize]
//   <seconds> log <text>
//   <seconds> quit
// '#' starts a comment. Steps run at the start of the first frame at or after their time,
// before input is sampled, so a press is seen in that frame. A bad line is reported with the
// file and line number and skipped.
class ScriptPlayer : public EngineSystem {
public:
    void Attach(Engine& engine) override;  // loads the "script" setting when present
    void BeginFrame() override;

    // Parses script text; bad lines go into `errors` as "file:line: why".
    static std::vector<ScriptStep> Parse(const std::string& text, const std::string& file,
                                         std::vector<std::string>& errors);
    void Load(std::vector<ScriptStep> steps);
    bool finished() const { return next_ >= steps_.size(); }

private:
    void Run(const ScriptStep& step);
    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    double start_ = -1.0;
};

}  // namespace rh
