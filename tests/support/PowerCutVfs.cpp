#include "tests/support/PowerCutVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace rh::test {

namespace {

struct CutFile {
    sqlite3_file base;
    PowerCutVfs* owner;
    sqlite3_file* real;
    char* path;
};

sqlite3_vfs* Real() {
    return sqlite3_vfs_find(nullptr);
}
CutFile& F(sqlite3_file* f) {
    return *reinterpret_cast<CutFile*>(f);
}
sqlite3_file* R(sqlite3_file* f) {
    return F(f).real;
}
long long SizeOf(sqlite3_file* f) {
    sqlite3_int64 size = 0;
    R(f)->pMethods->xFileSize(R(f), &size);
    return size;
}
// What the file holds in [offset, offset + n) now, as far as it reaches.
std::string Old(sqlite3_file* f, long long offset, long long n) {
    long long size = SizeOf(f);
    if (offset >= size) return {};
    std::string bytes(static_cast<size_t>(std::min(n, size - offset)), '\0');
    R(f)->pMethods->xRead(R(f), bytes.data(), static_cast<int>(bytes.size()), offset);
    return bytes;
}

int Close(sqlite3_file* f) {
    int rc = R(f)->pMethods->xClose(R(f));
    std::free(R(f));
    std::free(F(f).path);
    return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return R(f)->pMethods->xRead(R(f), buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    if (F(f).owner->PowerGone()) return SQLITE_IOERR_WRITE;
    F(f).owner->WillWrite(F(f).path, off, Old(f, off, n));
    return R(f)->pMethods->xWrite(R(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (F(f).owner->PowerGone()) return SQLITE_IOERR_TRUNCATE;
    long long now = SizeOf(f);
    if (size < now) F(f).owner->WillWrite(F(f).path, size, Old(f, size, now - size));
    return R(f)->pMethods->xTruncate(R(f), size);
}
int Sync(sqlite3_file* f, int) {
    if (F(f).owner->cut()) return SQLITE_IOERR_FSYNC;
    F(f).owner->Synced(F(f).path, SizeOf(f));
    return SQLITE_OK;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return R(f)->pMethods->xFileSize(R(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return R(f)->pMethods->xLock(R(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return R(f)->pMethods->xUnlock(R(f), level);
}
int CheckReserved(sqlite3_file* f, int* out) {
    return R(f)->pMethods->xCheckReservedLock(R(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    // Growing the file ahead of its writes would bypass the undo record.
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_NOTFOUND;
    return R(f)->pMethods->xFileControl(R(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return R(f)->pMethods->xSectorSize(R(f));
}
int DeviceCharacteristics(sqlite3_file*) {
    return 0;  // promises nothing, so SQLite takes no short cut a power cut could break
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return R(f)->pMethods->xShmMap(R(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return R(f)->pMethods->xShmLock(R(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    R(f)->pMethods->xShmBarrier(R(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return R(f)->pMethods->xShmUnmap(R(f), deleteFlag);
}

// Version 2: no memory-mapped reads, so every change goes through Write.
const sqlite3_io_methods kMethods = {
    2,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReserved,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    nullptr,
    nullptr,
};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* owner = static_cast<PowerCutVfs*>(vfs->pAppData);
    file->pMethods = nullptr;
    sqlite3_vfs* real = Real();
    auto* realFile = static_cast<sqlite3_file*>(std::calloc(1, real->szOsFile));
    int rc = real->xOpen(real, name, realFile, flags, outFlags);
    if (rc != SQLITE_OK || !name) {
        if (realFile->pMethods) realFile->pMethods->xClose(realFile);
        std::free(realFile);
        return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;  // temporary files are not used here
    }
    F(file).owner = owner;
    F(file).real = realFile;
    F(file).path = ::strdup(name);
    file->pMethods = &kMethods;
    owner->Opened(name, SizeOf(file));
    return SQLITE_OK;
}
int Delete(sqlite3_vfs* vfs, const char* name, int sync) {
    auto* owner = static_cast<PowerCutVfs*>(vfs->pAppData);
    if (owner->cut()) return SQLITE_IOERR_DELETE;
    owner->Deleted(name);
    return Real()->xDelete(Real(), name, sync);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return Real()->xAccess(Real(), name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return Real()->xFullPathname(Real(), name, n, out);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
    return Real()->xRandomness(Real(), n, out);
}
int Sleep(sqlite3_vfs*, int us) {
    return Real()->xSleep(Real(), us);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return Real()->xCurrentTime(Real(), out);
}
int LastError(sqlite3_vfs*, int n, char* out) {
    return Real()->xGetLastError(Real(), n, out);
}

}  // namespace

PowerCutVfs::PowerCutVfs() : vfs_(std::make_unique<sqlite3_vfs>()) {
    static std::atomic<int> count{0};
    name_ = "powercut-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    std::memset(vfs_.get(), 0, sizeof(sqlite3_vfs));
    vfs_->iVersion = 1;
    vfs_->szOsFile = sizeof(CutFile);
    vfs_->mxPathname = Real()->mxPathname;
    vfs_->zName = name_.c_str();
    vfs_->pAppData = this;
    vfs_->xOpen = Open;
    vfs_->xDelete = Delete;
    vfs_->xAccess = Access;
    vfs_->xFullPathname = FullPathname;
    vfs_->xRandomness = Randomness;
    vfs_->xSleep = Sleep;
    vfs_->xCurrentTime = CurrentTime;
    vfs_->xGetLastError = LastError;
    sqlite3_vfs_register(vfs_.get(), 0);
}

PowerCutVfs::~PowerCutVfs() {
    sqlite3_vfs_unregister(vfs_.get());
}

void PowerCutVfs::CutAtWrite(long nth) {
    cutAt_ = nth > 0 ? writes_ + nth : 0;
}

bool PowerCutVfs::PowerGone() {
    if (cut_) return true;
    ++writes_;
    if (cutAt_ != 0 && writes_ >= cutAt_) cut_ = true;
    return cut_;
}

void PowerCutVfs::WillWrite(const std::string& path, long long offset, const std::string& old) {
    files_[path].undo.push_back({offset, old});
}

void PowerCutVfs::Synced(const std::string& path, long long size) {
    FileState& state = files_[path];
    state.undo.clear();
    state.durableSize = size;
}

void PowerCutVfs::Opened(const std::string& path, long long size) {
    if (!files_.count(path)) files_[path].durableSize = size;
}

void PowerCutVfs::Deleted(const std::string& path) {
    files_.erase(path);
}

bool PowerCutVfs::Restore() {
    bool all = true;
    for (auto& [path, state] : files_) {
        std::error_code ec;
        std::filesystem::remove(path + "-shm", ec);
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;  // gone, and a delete counts as durable
        for (auto it = state.undo.rbegin(); it != state.undo.rend(); ++it)
            all = all && ::pwrite(fd, it->bytes.data(), it->bytes.size(), it->offset) ==
                             static_cast<ssize_t>(it->bytes.size());
        all = all && ::ftruncate(fd, state.durableSize) == 0;
        ::close(fd);
    }
    files_.clear();
    cut_ = false;
    cutAt_ = 0;
    return all;
}

}  // namespace rh::test
