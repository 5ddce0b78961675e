#include "platform/prefs/BrowserStorage.h"

#include <emscripten.h>

#include <cstdlib>

namespace rh {

namespace {
// The page's state (window.roadhopStorage) outlives any one call: whether a copy runs, whether
// another is wanted, and the last failure.
EM_JS(void, StoragePersist, (), {
    var s = window.roadhopStorage = window.roadhopStorage || {busy : false, again : false, error : ""};
    if (s.mounted === false) return;  // nothing to copy into: the page said why in s.error
    if (s.busy) {
        s.again = true;
        return;
    }
    s.busy = true;
    var run = function() {
        s.again = false;
        var settled = false;
        var finish = function(error) {
            if (settled) return;
            settled = true;
            clearTimeout(watchdog);
            s.error = error;
            if (!error) s.saves = (s.saves || 0) + 1;
            if (s.again) return run();
            s.busy = false;
        };
        // A transaction the browser aborts (a full quota) never answers: its silence is the
        // failure.
        var watchdog = setTimeout(function() {
            finish("the browser did not confirm the save (storage full?)");
        }, 5000);
        FS.syncfs(false, function(err) { finish(err ? String(err.message || err.name || err) : ""); });
    };
    run();
});

EM_JS(char*, StorageTrouble, (), {
    var s = window.roadhopStorage;
    var text = s && s.error ? s.error : "";
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

EM_JS(int, StorageBusy, (), {
    var s = window.roadhopStorage;
    return s && s.busy ? 1 : 0;
});
}  // namespace

void BrowserStorage::Persist() { StoragePersist(); }

std::string BrowserStorage::Trouble() {
    char* text = StorageTrouble();
    std::string out(text);
    std::free(text);
    return out;
}

bool BrowserStorage::Busy() { return StorageBusy() != 0; }

}  // namespace rh
