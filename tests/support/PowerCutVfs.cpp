/*
 * Simulates a power loss by keeping an undo record for each path beside the real writes. Write and
 * Truncate save the bytes they are about to destroy, Sync drops that record and notes the new
 * durable size, and Restore plays back what is left. PowerGone counts writes and truncates
 * together and latches the cut until Restore clears it.
 */
#include "tests/support/PowerCutVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

namespace rh::test {

int PowerCutVfs::BeforeOpen(const char* path, int&) {
    return path ? SQLITE_OK : SQLITE_CANTOPEN;  // temporary files are not used here
}

void PowerCutVfs::Opened(const File& file) {
    // A path already known keeps its state, so a second open cannot pass unsynced bytes off as
    // durable.
    if (!files_.count(file.path)) files_[file.path].durableSize = file.Size();
}

int PowerCutVfs::Write(const File& file, const void* buf, int n, long long offset) {
    if (PowerGone()) return SQLITE_IOERR_WRITE;
    // Must be saved before the write lands. Bytes past the old end have no record; the durable
    // size deals with those.
    files_[file.path].undo.push_back({offset, file.Bytes(offset, n)});
    return ShimVfs::Write(file, buf, n, offset);
}

int PowerCutVfs::Truncate(const File& file, long long size) {
    if (PowerGone()) return SQLITE_IOERR_TRUNCATE;
    long long now = file.Size();
    if (size < now) files_[file.path].undo.push_back({size, file.Bytes(size, now - size)});
    return ShimVfs::Truncate(file, size);
}

int PowerCutVfs::Sync(const File& file, int) {
    if (cut_) return SQLITE_IOERR_FSYNC;
    FileState& state = files_[file.path];
    state.undo.clear();
    state.durableSize = file.Size();
    return SQLITE_OK;
}

int PowerCutVfs::FileControl(const File& file, int op, void* arg) {
    // Growing the file ahead of its writes would bypass the undo record.
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_NOTFOUND;
    return ShimVfs::FileControl(file, op, arg);
}

int PowerCutVfs::DeviceCharacteristics(const File&) {
    return 0;  // promises nothing, so SQLite takes no short cut a power cut could break
}

int PowerCutVfs::Delete(const char* path, int sync) {
    if (cut_) return SQLITE_IOERR_DELETE;
    files_.erase(path);
    return ShimVfs::Delete(path, sync);
}

void PowerCutVfs::CutAtWrite(long nth) {
    // With 10 writes counted, nth = 1 arms 11, which PowerGone reaches on the very next write.
    cutAt_ = nth > 0 ? writes_ + nth : 0;
}

bool PowerCutVfs::PowerGone() {
    if (cut_) return true;
    ++writes_;
    if (cutAt_ != 0 && writes_ >= cutAt_) cut_ = true;
    return cut_;
}

bool PowerCutVfs::Restore() {
    bool all = true;
    for (auto& [path, state] : files_) {
        std::error_code ec;
        std::filesystem::remove(path + "-shm", ec);
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;  // gone, and a delete counts as durable
        // Newest first, so overlapping writes end on the oldest bytes.
        for (auto it = state.undo.rbegin(); it != state.undo.rend(); ++it)
            all = all && ::pwrite(fd, it->bytes.data(), it->bytes.size(), it->offset) ==
                             static_cast<ssize_t>(it->bytes.size());
        // Comes last, as putting bytes back can lengthen the file again.
        all = all && ::ftruncate(fd, state.durableSize) == 0;
        ::close(fd);
    }
    files_.clear();
    cut_ = false;
    cutAt_ = 0;
    return all;
}

}  // namespace rh::test
