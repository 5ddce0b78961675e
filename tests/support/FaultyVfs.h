#pragma once
#include <atomic>
#include <memory>
#include <string>

struct sqlite3_vfs;

namespace rh::test {

// An SQLite file layer over the default one that fails on demand, for stores under faults a
// test cannot make for real (root reads any file whatever its mode).
class FaultyVfs {
public:
    FaultyVfs();
    ~FaultyVfs();
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    const std::string& name() const { return name_; }

    std::atomic<bool> diskFull{false};        // every write fails as on a full disk
    std::atomic<bool> unreadable{false};      // the database file cannot be opened at all
    std::atomic<bool> readOnlyFile{false};    // the database file opens for reading only
    std::atomic<bool> readOnlyFolder{false};  // no new file can be made beside it

private:
    std::string name_;
    std::unique_ptr<sqlite3_vfs> vfs_;
};

}  // namespace rh::test
