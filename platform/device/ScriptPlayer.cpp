/*
 * Plays a text script of timed steps, such as input, clicks, typing and screenshots, against the
 * unscaled clock. Attach reads the file named by the "script" setting, Parse turns it into steps
 * and collects errors, and Load rewinds playback. BeginFrame then hands each due step to Run. It
 * stops at the first step that isn't due, so steps passed to Load must be in time order, as those
 * from Parse are.
 */
#include "platform/device/ScriptPlayer.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/DataLimits.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/render/ScreenCapture.h"
#include "platform/ui/UiSystem.h"

namespace rh {

namespace {

std::string Trim(const std::string& s) {
    // The carriage return is included so that files with Windows line ends parse the same.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

// Each line is a time, a command and its argument: "1.5 press <Keyboard>/space" gives a Press at
// 1.5 seconds. A bad line adds one message with its line number to `errors` and is left out, while
// parsing goes on.
std::vector<ScriptStep> ScriptPlayer::Parse(const std::string& text, const std::string& file,
                                            std::vector<std::string>& errors) {
    std::vector<ScriptStep> steps;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    double last = 0.0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = Trim(raw);
        // A # starts a comment only at the beginning of a line; later on it belongs to the
        // argument.
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const std::string& why) {
            errors.push_back(file + ":" + std::to_string(lineNo) + ": " + why);
        };
        std::istringstream ls(line);
        std::string timeText, command;
        ls >> timeText >> command;
        ScriptStep step;
        step.line = lineNo;
        try {
            size_t used = 0;
            step.time = std::stod(timeText, &used);
            // Trailing characters, as in "1.5s", and negative times throw here to share the
            // message below with text that isn't a number.
            if (used != timeText.size() || step.time < 0.0) throw std::invalid_argument("time");
        } catch (const std::exception&) {
            fail("expected a time in seconds first, got \"" + timeText + "\"");
            continue;
        }
        std::string rest;
        std::getline(ls, rest);
        // The argument is the rest of the line, so object names and typed text may contain spaces
        // inside, but not at either end.
        rest = Trim(rest);
        if (command == "press" || command == "release") {
            step.kind = command == "press" ? ScriptStep::Kind::Press : ScriptStep::Kind::Release;
            if (rest.empty() || rest.find(' ') != std::string::npos) {
                fail(command + " needs one control path such as <Keyboard>/space");
                continue;
            }
        } else if (command == "click") {
            step.kind = ScriptStep::Kind::Click;
            if (rest.empty()) {
                fail("click needs an object name");
                continue;
            }
        } else if (command == "type") {
            step.kind = ScriptStep::Kind::Type;
        } else if (command == "key") {
            step.kind = ScriptStep::Kind::Key;
            if (rest != "backspace" && rest != "delete" && rest != "left" && rest != "right" &&
                rest != "home" && rest != "end" && rest != "enter") {
                fail("key must be backspace, delete, left, right, home, end or enter");
                continue;
            }
        } else if (command == "screenshot") {
            step.kind = ScriptStep::Kind::Screenshot;
            std::istringstream rs(rest);
            std::string size;
            // Splits at blanks, so a file name can't contain spaces. Without a second word,
            // superSize keeps its default.
            rs >> rest >> size;
            if (rest.empty()) {
                fail("screenshot needs a file name");
                continue;
            }
            if (!size.empty()) {
                try {
                    step.superSize = std::stoi(size);
                } catch (const std::exception&) {
                    // Zero lies outside the allowed range, so text that isn't a number ends in the
                    // same error as a size such as 9.
                    step.superSize = 0;
                }
                if (step.superSize < 1 || step.superSize > 8) {
                    fail("screenshot size must be a whole number from 1 to 8");
                    continue;
                }
            }
        } else if (command == "log") {
            step.kind = ScriptStep::Kind::Log;
        } else if (command == "quit") {
            step.kind = ScriptStep::Kind::Quit;
        } else {
            fail("unknown step \"" + command + "\"");
            continue;
        }
        // Equal times are allowed and run in file order.
        if (step.time < last) {
            fail("steps must be in time order");
            continue;
        }
        // Moves on only for accepted steps: after a step at 1, a rejected line at 5 doesn't
        // prevent a step at 2.
        last = step.time;
        step.arg = rest;
        steps.push_back(step);
    }
    return steps;
}

void ScriptPlayer::Attach(Engine& engine) {
    EngineSystem::Attach(engine);
    if (!engine.settings().Has("script")) return;
    std::string file = engine.settings().Get("script");
    std::string text, error;
    if (std::filesystem::is_directory(file)) error = "is a folder";
    // An empty `error` means no problem so far, so a folder skips the read and is reported below.
    if (error.empty() && !DataLimits::ReadFile(file, text, error)) text.clear();
    if (!error.empty()) {
        engine.log().Error("Script " + file + " " + error);
        return;
    }
    std::vector<std::string> errors;
    Load(Parse(text, file, errors));
    // Logged after loading because bad lines don't stop the script; the remaining steps still
    // play.
    for (const std::string& e : errors) engine.log().Error("Script " + e + " (step skipped)");
}

void ScriptPlayer::Load(std::vector<ScriptStep> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    // Negative means not started: the clock is set by the next BeginFrame, so step times count
    // from there and not from loading.
    start_ = -1.0;
}

void ScriptPlayer::BeginFrame() {
    if (next_ >= steps_.size()) return;
    double now = engine().time().unscaledTime;
    // Counts from the beginning of the first frame: at time 3.016 with a frame of 0.016 the start
    // is 3.0, so steps up to 0.016 run at once. The loop's small tolerance keeps rounding from
    // delaying a step by a frame. A long frame may run several steps, and next_ advances before
    // each one runs.
    if (start_ < 0.0) start_ = now - engine().time().unscaledDeltaTime;
    while (next_ < steps_.size() && steps_[next_].time <= now - start_ + 1e-9) Run(steps_[next_++]);
}

void ScriptPlayer::Run(const ScriptStep& step) {
    Engine& e = engine();
    std::string where = "Script line " + std::to_string(step.line) + ": ";
    switch (step.kind) {
        case ScriptStep::Kind::Press:
        case ScriptStep::Kind::Release: {
            auto* input = e.System<InputSystem>();
            if (!input) return e.log().Error(where + "no input facility");
            try {
                if (step.kind == ScriptStep::Kind::Press)
                    input->scripted().Press(step.arg);
                else
                    input->scripted().Release(step.arg);
            } catch (const std::invalid_argument& err) {
                // Parse checks only that the path is a single word, so one the input system
                // rejects with invalid_argument shows up here. It is logged and playback goes on.
                e.log().Error(where + err.what());
            }
            break;
        }
        case ScriptStep::Kind::Click:
            if (auto* ui = e.System<UiSystem>()) ui->ClickObject(step.arg);
            break;
        case ScriptStep::Kind::Type:
            // The warning covers both a missing UI system and text that TypeText didn't take; `ui`
            // is tested first, so it is never used when null.
            if (auto* ui = e.System<UiSystem>(); !ui || !ui->TypeText(step.arg))
                e.log().Warning(where + "no input field has focus for \"" + step.arg + "\"");
            break;
        case ScriptStep::Kind::Key:
            if (auto* ui = e.System<UiSystem>(); !ui || !ui->PressEditKey(step.arg))
                e.log().Warning(where + "no input field has focus for key " + step.arg);
            break;
        case ScriptStep::Kind::Screenshot:
            ScreenCapture::CaptureScreenshot(e, step.arg, step.superSize);
            break;
        case ScriptStep::Kind::Log:
            e.log().Info(step.arg);
            break;
        case ScriptStep::Kind::Quit:
            // The loop in BeginFrame doesn't look for a quit, so later steps due in the same frame
            // still follow.
            e.RequestQuit();
            break;
    }
}

}  // namespace rh
