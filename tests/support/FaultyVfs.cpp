#include "tests/support/FaultyVfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace rh::test {

namespace {

struct FaultyFile {
    sqlite3_file base;
    FaultyVfs* owner;
    sqlite3_file* real;
    char* path;  // owned, for the index file beside it
};

sqlite3_vfs* Real() {
    return sqlite3_vfs_find(nullptr);
}
FaultyVfs& Owner(sqlite3_vfs* vfs) {
    return *static_cast<FaultyVfs*>(vfs->pAppData);
}
FaultyFile& F(sqlite3_file* f) {
    return *reinterpret_cast<FaultyFile*>(f);
}
sqlite3_file* R(sqlite3_file* f) {
    return F(f).real;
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
    if (F(f).owner->diskFull) return SQLITE_FULL;
    return R(f)->pMethods->xWrite(R(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return R(f)->pMethods->xTruncate(R(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return R(f)->pMethods->xSync(R(f), flags);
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
    // Growing the file ahead of writes is a write too.
    if (op == SQLITE_FCNTL_SIZE_HINT && F(f).owner->diskFull) return SQLITE_FULL;
    return R(f)->pMethods->xFileControl(R(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return R(f)->pMethods->xSectorSize(R(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return R(f)->pMethods->xDeviceCharacteristics(R(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    // The log's index is a new file beside the store, which a read-only folder refuses.
    if (F(f).owner->readOnlyFolder && F(f).path &&
        ::access((std::string(F(f).path) + "-shm").c_str(), F_OK) != 0)
        return SQLITE_CANTOPEN;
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
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return R(f)->pMethods->xFetch(R(f), off, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
    return R(f)->pMethods->xUnfetch(R(f), off, p);
}

const sqlite3_io_methods kMethods = {
    3,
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
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    FaultyVfs& owner = Owner(vfs);
    file->pMethods = nullptr;
    const bool mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (mainDb && owner.unreadable) return SQLITE_CANTOPEN;
    if (owner.readOnlyFolder && (flags & SQLITE_OPEN_CREATE) && name && ::access(name, F_OK) != 0)
        return SQLITE_CANTOPEN;
    if (mainDb && owner.readOnlyFile && (flags & SQLITE_OPEN_READWRITE))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    sqlite3_vfs* real = Real();
    auto* realFile = static_cast<sqlite3_file*>(std::calloc(1, real->szOsFile));
    int rc = real->xOpen(real, name, realFile, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (realFile->pMethods) realFile->pMethods->xClose(realFile);
        std::free(realFile);
        return rc;
    }
    F(file).owner = &owner;
    F(file).real = realFile;
    F(file).path = name ? ::strdup(name) : nullptr;
    file->pMethods = &kMethods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int sync) {
    return Real()->xDelete(Real(), name, sync);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return Real()->xAccess(Real(), name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return Real()->xFullPathname(Real(), name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return Real()->xDlOpen(Real(), name);
}
void DlError(sqlite3_vfs*, int n, char* out) {
    Real()->xDlError(Real(), n, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* sym))(void) {
    return Real()->xDlSym(Real(), handle, sym);
}
void DlClose(sqlite3_vfs*, void* handle) {
    Real()->xDlClose(Real(), handle);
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
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return Real()->xCurrentTimeInt64(Real(), out);
}

}  // namespace

FaultyVfs::FaultyVfs() : vfs_(std::make_unique<sqlite3_vfs>()) {
    static std::atomic<int> count{0};
    name_ = "faulty-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    sqlite3_vfs* real = Real();
    std::memset(vfs_.get(), 0, sizeof(sqlite3_vfs));
    vfs_->iVersion = 2;
    vfs_->szOsFile = sizeof(FaultyFile);
    vfs_->mxPathname = real->mxPathname;
    vfs_->zName = name_.c_str();
    vfs_->pAppData = this;
    vfs_->xOpen = Open;
    vfs_->xDelete = Delete;
    vfs_->xAccess = Access;
    vfs_->xFullPathname = FullPathname;
    vfs_->xDlOpen = DlOpen;
    vfs_->xDlError = DlError;
    vfs_->xDlSym = DlSym;
    vfs_->xDlClose = DlClose;
    vfs_->xRandomness = Randomness;
    vfs_->xSleep = Sleep;
    vfs_->xCurrentTime = CurrentTime;
    vfs_->xGetLastError = LastError;
    vfs_->xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(vfs_.get(), 0);
}

FaultyVfs::~FaultyVfs() {
    sqlite3_vfs_unregister(vfs_.get());
}

}  // namespace rh::test
