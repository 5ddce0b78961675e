/*
 * Turns argv into settings and refuses bad values before an engine exists. Parse matches each
 * argument against one option table and stores its text under the option's name; CheckNumbers and
 * then CheckRanges judge the stored text, and only after that are the asset folder filled in and
 * the plain fields copied out. The first problem stops the work with a message in `error`, leaving
 * the settings partly filled, so they are of use only after Parse has returned true. Help prints
 * from the same table, which keeps the accepted names and the listed ones in step.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>

#include "platform/core/LogFile.h"
#include "platform/device/Device.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/WindowSizeRule.h"
#include "platform/ui/Rect.h"

namespace rh {

namespace {
struct Option {
    const char* name;
    const char* arg;  // null: a flag
    const char* help;
};
// Parse accepts exactly these names. The ranges and defaults quoted in the texts are prose only:
// the limits that are enforced stand in kWholeRanges, kSecondsRanges and the checks below, so a
// changed limit has to be changed in both places.
const Option kOptions[] = {
    {"help", nullptr, "show this list"},
    {"headless", nullptr, "no window: null renderer, null audio, manual clock"},
    {"scene", "N", "scene to start in (0 menu, 1 level, 2 online match)"},
    {"frames", "K", "quit after K frames (1 or more)"},
    {"frame-time", "SECONDS", "headless frame time, at most 1 (default 0.016667)"},
    {"data-dir", "DIR", "where the saved progress lives"},
    {"script", "FILE", "timed input steps to play (keys, clicks, text, screenshots, quit)"},
    {"seed", "N", "seed of the random numbers"},
    {"width", "PIXELS", "window width, 600 to 2560 (default 1280)"},
    {"height", "PIXELS",
     "window height, 600 to 2560 (default 720); the window is 800 x 600 to "
     "2560 x 1440, either way up"},
    {"fullscreen", nullptr, "start in fullscreen"},
    {"render-scale", "auto|full",
     "auto draws the 3D view smaller while frames run late (default: the saved setting)"},
    {"safe-area", "X,Y,W,H", "simulate a screen notch: the safe area in pixels"},
    {"no-internet", nullptr, "report no internet connection"},
    {"server", "HOST:PORT", "multiplayer server (default: embedded server on loopback)"},
    {"embedded-port", "PORT", "port of the embedded server (default 27850; taken: join it)"},
    {"net-version", "TEXT", "version the multiplayer server must serve (default 1)"},
    {"connect-timeout", "SECONDS",
     "time the multiplayer server has to accept a connection, at most 60 (default 5)"},
    {"config-url", "URL", "remote configuration address (default: the server's, port + 1)"},
    {"config-timeout", "SECONDS",
     "time limit of a remote configuration fetch, at most 600 (default 5)"},
    {"embedded-config", "FILE",
     "document the embedded server serves (default assets/remote-config.json)"},
    {"store-url", "URL",
     "the game's store page address (default: the remote configuration's; none: hidden)"},
    {"ads-test-mode", "0|1", "adverts in test mode (default 1)"},
    {"ads-fail", "load|show", "make the local advert provider fail"},
    {"ads-provider", "local|none", "advert provider (default local; none: no adverts)"},
    {"ads-duration", "SECONDS", "length of a local advert before it counts as watched, 0 to 600"},
    {"ads-android-game-id", "ID", "the game's Android identifier at the advert service"},
    {"ads-ios-game-id", "ID", "the game's iOS identifier at the advert service"},
    {"ads-rewarded-android", "UNIT", "rewarded advert unit (default Rewarded_Android)"},
    {"ads-rewarded-ios", "UNIT", "rewarded advert unit on iOS (default Rewarded_iOS)"},
    {"ads-interstitial-android", "UNIT", "interstitial unit (default Interstitial_Android)"},
    {"ads-interstitial-ios", "UNIT", "interstitial unit on iOS (default Interstitial_iOS)"},
    {"screenshot-dir", "DIR", "where screen captures go"},
    {"verbose", nullptr, "echo every log line to stderr, not only warnings and errors"},
    {"quiet", nullptr, "do not echo the log to stderr"},
    {"assets", "DIR", "the scenes and templates folder (default: the installed or the build's)"},
    {"check-assets", nullptr, "check every stored scene and template, list what is wrong, quit"},
};
const char* const kKeys =
    "Keys: W / right trigger drives, S / left trigger reverses and brakes, A and D / left stick\n"
    "  steer, left Shift drifts, Space / south button jumps, Q / north button flips (SETTINGS\n"
    "  changes these keys); Escape / Start pauses and continues; F11 or Alt+Enter fullscreen;\n"
    "  O saves a screenshot. Menu: Enter / Start starts, Left / Right and the shoulders step\n"
    "  the garage, M / west paints, B / east buys. Panels: Down / Tab next, Up / Shift+Tab\n"
    "  previous, Enter / south presses (on a text field it starts and ends the typing), Escape\n"
    "  backs out. Pause: south continues, R / west replays, east the main menu. Final panel:\n"
    "  N / south next level (after a win), R / west replays, east the main menu.\n";

// A whole number that fits the 32-bit settings it lands in; nothing wraps.
bool IsInteger(const std::string& v) {
    if (v.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an error left by an earlier
    // call would make a good number fail.
    errno = 0;
    long long n = std::strtoll(v.c_str(), &end, 10);
    // The whole text must be consumed: "12x" stops at the x and fails. 2147483648 parses as a long
    // long and is turned down by the 32-bit limit.
    return *end == '\0' && errno == 0 && n >= std::numeric_limits<int32_t>::min() &&
           n <= std::numeric_limits<int32_t>::max();
}

// Every whole-number option and its range; a wrong one is reported against its own range.
struct WholeRange {
    const char* name;
    // Both ends are allowed values.
    long min, max;
};
// Width and height share one range because either may be the long side; whether the two fit
// together is decided in CheckNumbers.
const WholeRange kWholeRanges[] = {
    {"scene", 0, 2},
    {"frames", 1, std::numeric_limits<int32_t>::max()},
    {"seed", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
    {"width", WindowSizeRule::kMinShort, WindowSizeRule::kMaxLong},
    {"height", WindowSizeRule::kMinShort, WindowSizeRule::kMaxLong},
    {"embedded-port", 1, 65535},
};

// Seconds: above `min` (or from it, when `minIncluded`) and at most `max`; never NaN.
struct SecondsRange {
    const char* name;
    double min, max;
    bool minIncluded;
};
const SecondsRange kSecondsRanges[] = {
    {"frame-time", 0.0, 1.0, false},
    {"config-timeout", 0.0, 600.0, false},
    {"connect-timeout", 0.0, 60.0, false},
    {"ads-duration", 0.0, 600.0, true},
};

// NaN fails because every comparison with it is false, and "inf" fails against the maximum. With a
// minimum of 0, the text "0" is refused for frame-time but accepted for ads-duration, whose
// minimum is included.
bool InRange(const std::string& v, const SecondsRange& r) {
    if (v.empty()) return false;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    return *end == '\0' && (r.minIncluded ? d >= r.min : d > r.min) && d <= r.max;
}

// Shortens a limit for an error message. 600.0 becomes "600.000000", loses its trailing zeros down
// to "600." and then the point, giving "600"; the point is what stops the erasing from eating the
// zeros of 600 itself.
std::string Number(double d) {
    std::string text = std::to_string(d);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// An installed game finds its assets beside its own program (<prefix>/bin/roadhop and
// <prefix>/share/roadhop/assets), wherever the prefix is; a build uses the source tree's.
std::string InstalledAssets() {
    // The error_code forms report failure without throwing, so a system that has no such link just
    // yields an empty path here.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    // The first parent_path drops the program's name and the second drops bin: /usr/bin/roadhop
    // leads to /usr/share/roadhop/assets.
    const std::filesystem::path dir = exe.parent_path().parent_path() / "share/roadhop/assets";
    // The folder counts only when it holds "scenes"; otherwise the empty result leaves the
    // "assets" setting alone.
    return std::filesystem::is_directory(dir / "scenes", ec) ? dir.lexically_normal().string() : "";
}

}  // namespace

// The text is split at its last colon. Without a colon any non-empty text passes as a host; with
// one, something must stand before it, so ":80" fails, and so do "host:" and "host:70000".
bool CommandLine::IsServerAddress(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return !text.empty();
    const std::string port = text.substr(colon + 1);
    // IsInteger has to come first, since std::stol throws on text that is no number.
    return colon > 0 && IsInteger(port) && std::stol(port) >= 1 && std::stol(port) <= 65535;
}

// Looks only at options that have been set; defaults are not checked. Reports the first failure
// and goes on to CheckRanges when its own checks pass.
bool CommandLine::CheckNumbers(std::string& error) const {
    for (const WholeRange& r : kWholeRanges) {
        if (!settings.Has(r.name)) continue;
        const std::string& v = settings.Get(r.name);
        // The order matters here too: std::stol runs only on text IsInteger has accepted, so it
        // neither throws nor overflows.
        if (!IsInteger(v) || std::stol(v) < r.min || std::stol(v) > r.max) {
            error = std::string("--") + r.name + " needs a whole number from " +
                    std::to_string(r.min) + " to " + std::to_string(r.max) + ", not \"" + v + "\"";
            return false;
        }
    }
    if (settings.Has("width") || settings.Has("height")) {
        // A side that was not given takes its default before the pair is judged, so --width 600
        // alone is tested as 600 x 720. The defaults must match the ones the help text names.
        const int w = settings.GetInt("width", 1280), h = settings.GetInt("height", 720);
        if (!WindowSizeRule::Allows(w, h)) {
            error = "--width and --height make a window of " + std::to_string(w) + " x " +
                    std::to_string(h) + "; it must be " + WindowSizeRule::Text();
            return false;
        }
    }
    // Only the verdict of the parse is used; the parsed rectangle is dropped and the setting stays
    // as text.
    Rect area;
    if (settings.Has("safe-area") && !Device::ParseSafeArea(settings.Get("safe-area"), area)) {
        error = "--safe-area needs X,Y,W,H as finite pixels (W and H above 0), not \"" +
                settings.Get("safe-area") + "\"";
        return false;
    }
    if (settings.Has("script")) {
        std::error_code ec;
        const std::string script = settings.Get("script");
        // Tested before existence, because a folder exists too and would otherwise pass as a
        // script.
        if (std::filesystem::is_directory(script, ec)) {
            error = "--script " + script + " is a folder, not a script file";
            return false;
        }
        if (!std::filesystem::exists(script, ec)) {
            error = "--script " + script + ": no such file";
            return false;
        }
    }
    return CheckRanges(error);
}

// Called last by CheckNumbers. An option left out passes, as the ranges and the server address are
// tested only when set and the advert test mode falls back to "1".
bool CommandLine::CheckRanges(std::string& error) const {
    for (const SecondsRange& r : kSecondsRanges) {
        if (settings.Has(r.name) && !InRange(settings.Get(r.name), r)) {
            error = std::string("--") + r.name + " needs a number of seconds " +
                    (r.minIncluded ? "from " : "above ") + Number(r.min) + " and at most " +
                    Number(r.max) + ", not \"" + settings.Get(r.name) + "\"";
            return false;
        }
    }
    if (settings.Has("server") && !IsServerAddress(settings.Get("server"))) {
        error = "--server needs HOST or HOST:PORT with a port from 1 to 65535, not \"" +
                settings.Get("server") + "\"";
        return false;
    }
    const std::string testMode = settings.Get("ads-test-mode", "1");
    if (testMode != "0" && testMode != "1") {
        error = "--ads-test-mode must be 0 or 1, not \"" + testMode + "\"";
        return false;
    }
    return true;
}

// Takes both "--key=value" and "--key value". Every argument must belong to a known option; there
// are no positional ones.
bool CommandLine::Parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (a.rfind("--", 0) != 0) {
            error = "unexpected argument \"" + a + "\"";
            return false;
        }
        std::string key = a.substr(2), value;
        // Splitting at the first "=" lets a value contain more of them: "--config-url=x?a=b" gives
        // the value "x?a=b".
        const auto eq = key.find('=');
        if (eq != std::string::npos) {
            value = key.substr(eq + 1);
            key = key.substr(0, eq);
        }
        const Option* opt = nullptr;
        for (const Option& o : kOptions)
            if (key == o.name) opt = &o;
        if (!opt) {
            error = "unknown option --" + key;
            return false;
        }
        if (opt->arg && eq != std::string::npos && value.empty()) {
            // "--data-dir=" gives an empty value; the next argument is not it.
            error = "--" + key + "= needs " + opt->arg + " after the =";
            return false;
        }
        // Without this, "--headless=0" would switch the flag on, as flags are stored as "1"
        // whatever follows.
        if (!opt->arg && eq != std::string::npos) {
            error = "--" + key + " takes no value";
            return false;
        }
        if (opt->arg && value.empty()) {
            if (i + 1 >= argc) {
                error = "--" + key + " needs " + opt->arg;
                return false;
            }
            // The next argument is taken as it stands, even when it starts with a dash, which is
            // what lets "--seed -5" work. The increment keeps the loop from reading it again as an
            // option.
            value = argv[++i];
        }
        settings.Set(key, opt->arg ? value : "1");
    }
    // This runs even when --help was given, so a bad number beside it is still reported as an
    // error.
    if (!CheckNumbers(error)) return false;
    // An --assets from the command line wins over the installed folder.
    if (const std::string installed = InstalledAssets();
        !settings.Has("assets") && !installed.empty())
        settings.Set("assets", installed);
    help = settings.Has("help");
    checkAssets = settings.Has("check-assets");
    scene = settings.GetInt("scene", 0);
    // -1 stands for no limit; it cannot be typed, since the range for frames starts at 1.
    frames = settings.GetInt("frames", -1);
    return true;
}

std::string CommandLine::Help() const {
    std::string out = "usage: roadhop [options]\n";
    for (const Option& o : kOptions) {
        std::string left = std::string("  --") + o.name + (o.arg ? std::string(" ") + o.arg : "");
        // Short names are padded to a column of 28; longer ones, such as the 33 characters of "
        // --ads-interstitial-android UNIT", keep their length and push their text right.
        if (left.size() < 28) left.resize(28, ' ');
        out += left + " " + o.help + "\n";
    }
    out += kKeys;
    // Uses the data-dir parsed in this run, so adding --data-dir to --help shows the folder that
    // choice leads to.
    const std::string dir = PlayerPrefs::DataDirectory(settings.Get("data-dir")).string();
    out += "Saved progress and the full log (" + std::string(LogFile::kFileName) + ") are in " +
           dir + "\n(a second game running at the same time uses " + dir + "-2).\n";
    return out;
}

}  // namespace rh
