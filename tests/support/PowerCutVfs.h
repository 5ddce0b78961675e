#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_vfs;

namespace rh::test {

// An SQLite file layer over the default one that loses power on demand: at the armed write
// that write and every later one fail, and Restore() then takes each file back to what its
// last sync made durable, as the disk would hold it after the power came back. Syncs only mark
// what is durable (the real disk is not flushed), so many cuts run quickly. Deletes count as
// durable at once; the log's shared index does not survive a cut.
class PowerCutVfs {
public:
    PowerCutVfs();
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;

    const std::string& name() const { return name_; }
    // The power goes at the `nth` write from now (1 is the next one); 0 never.
    void CutAtWrite(long nth);
    bool cut() const { return cut_; }
    long writes() const { return writes_; }
    // Drops every write no sync made durable, in every file this layer wrote, and lets
    // writes through again; false if a file could not be put back. Every connection must be
    // closed first.
    bool Restore();

    // The file layer's own calls.
    bool PowerGone();  // counts one write; true when it is lost
    void WillWrite(const std::string& path, long long offset, const std::string& old);
    void Synced(const std::string& path, long long size);
    void Opened(const std::string& path, long long size);
    void Deleted(const std::string& path);

private:
    struct Undo {
        long long offset;
        std::string bytes;
    };
    struct FileState {
        long long durableSize = 0;
        std::vector<Undo> undo;
    };

    std::string name_;
    std::unique_ptr<sqlite3_vfs> vfs_;
    std::map<std::string, FileState> files_;
    long cutAt_ = 0;
    long writes_ = 0;
    bool cut_ = false;
};

}  // namespace rh::test
