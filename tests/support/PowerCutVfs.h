#pragma once
#include <map>
#include <string>
#include <vector>

#include "tests/support/ShimVfs.h"

namespace rh::test {

// An SQLite file layer over the default one that loses power on demand: at the armed write
// that write and every later one fail, and Restore() then takes each file back to what its
// last sync made durable, as the disk would hold it after the power came back. Syncs only mark
// what is durable (the real disk is not flushed), so many cuts run quickly. Deletes count as
// durable at once; the log's shared index does not survive a cut.
class PowerCutVfs : public ShimVfs {
public:
    // No memory-mapped reads, so every change goes through Write.
    PowerCutVfs() : ShimVfs("powercut", false) {}

    // The power goes at the `nth` write from now (1 is the next one); 0 never.
    void CutAtWrite(long nth);
    bool cut() const { return cut_; }
    long writes() const { return writes_; }
    // Drops every write no sync made durable, in every file this layer wrote, and lets
    // writes through again; false if a file could not be put back. Every connection must be
    // closed first.
    bool Restore();

    int BeforeOpen(const char* path, int& flags) override;
    void Opened(const File& file) override;
    int Write(const File& file, const void* buf, int n, long long offset) override;
    int Truncate(const File& file, long long size) override;
    int Sync(const File& file, int flags) override;
    int FileControl(const File& file, int op, void* arg) override;
    int DeviceCharacteristics(const File& file) override;
    int Delete(const char* path, int sync) override;

private:
    bool PowerGone();  // counts one write; true when it is lost

    struct Undo {
        long long offset;
        std::string bytes;
    };
    struct FileState {
        long long durableSize = 0;
        std::vector<Undo> undo;
    };

    std::map<std::string, FileState> files_;
    long cutAt_ = 0;
    long writes_ = 0;
    bool cut_ = false;
};

}  // namespace rh::test
