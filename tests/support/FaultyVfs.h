#pragma once
#include <atomic>

#include "tests/support/ShimVfs.h"

namespace rh::test {

// An SQLite file layer over the default one that fails on demand, for stores under faults a
// test cannot make for real (root reads any file whatever its mode).
class FaultyVfs : public ShimVfs {
public:
    FaultyVfs() : ShimVfs("faulty", true) {}

    std::atomic<bool> diskFull{false};        // every write fails as on a full disk
    std::atomic<bool> unreadable{false};      // the database file cannot be opened at all
    std::atomic<bool> readOnlyFile{false};    // the database file opens for reading only
    std::atomic<bool> readOnlyFolder{false};  // no new file can be made beside it

    int BeforeOpen(const char* path, int& flags) override;
    int Write(const File& file, const void* buf, int n, long long offset) override;
    int FileControl(const File& file, int op, void* arg) override;
    int ShmMap(const File& file, int region, int size, int extend, void volatile** out) override;
};

}  // namespace rh::test
