#include "tests/support/FaultyVfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <string>

namespace rh::test {

int FaultyVfs::BeforeOpen(const char* path, int& flags) {
    const bool mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (mainDb && unreadable) return SQLITE_CANTOPEN;
    if (readOnlyFolder && (flags & SQLITE_OPEN_CREATE) && path && ::access(path, F_OK) != 0)
        return SQLITE_CANTOPEN;
    if (mainDb && readOnlyFile && (flags & SQLITE_OPEN_READWRITE))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int FaultyVfs::Write(const File& file, const void* buf, int n, long long offset) {
    if (diskFull) return SQLITE_FULL;
    return ShimVfs::Write(file, buf, n, offset);
}

int FaultyVfs::FileControl(const File& file, int op, void* arg) {
    // Growing the file ahead of writes is a write too.
    if (op == SQLITE_FCNTL_SIZE_HINT && diskFull) return SQLITE_FULL;
    return ShimVfs::FileControl(file, op, arg);
}

int FaultyVfs::ShmMap(const File& file, int region, int size, int extend, void volatile** out) {
    // The log's index is a new file beside the store, which a read-only folder refuses.
    if (readOnlyFolder && !file.path.empty() && ::access((file.path + "-shm").c_str(), F_OK) != 0)
        return SQLITE_CANTOPEN;
    return ShimVfs::ShmMap(file, region, size, extend, out);
}

}  // namespace rh::test
