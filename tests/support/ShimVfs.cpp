/*
 * Wraps SQLite's default file layer so that a derived class can fail or watch file calls. The
 * constructor registers a table of the free functions here, and each open file gets a ShimFile
 * that ties it to its layer and to the default layer's own file. Calls a layer may override go
 * through the ShimVfs virtuals, whose base versions forward to the default layer; the others, such
 * as reads and locks, go there directly. A ShimVfs must outlive the connections that use it, since
 * the registered table and the open files hold raw pointers to it.
 */
#include "tests/support/ShimVfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace rh::test {

namespace {

// What SQLite allocates for one of our files: its own header, then ours.
struct ShimFile {
    // Has to stay the first member: SQLite only knows a sqlite3_file pointer, and S() casts that
    // same address back to a ShimFile.
    sqlite3_file base;
    ShimVfs* owner;
    ShimVfs::File* file;  // owned
};

// A null name asks SQLite for its default layer. That must not become a ShimVfs, or forwarded
// calls would come back here without end.
sqlite3_vfs* Real() {
    return sqlite3_vfs_find(nullptr);
}
ShimVfs& Owner(sqlite3_vfs* vfs) {
    return *static_cast<ShimVfs*>(vfs->pAppData);
}
ShimFile& S(sqlite3_file* f) {
    return *reinterpret_cast<ShimFile*>(f);
}
sqlite3_file* R(sqlite3_file* f) {
    return S(f).file->real;
}

// The real file is closed before its memory goes, and the result is kept so SQLite still learns of
// a failed close. This undoes the two allocations made in Open; the ShimFile itself belongs to
// SQLite.
int Close(sqlite3_file* f) {
    int rc = R(f)->pMethods->xClose(R(f));
    std::free(R(f));
    delete S(f).file;
    return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return R(f)->pMethods->xRead(R(f), buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    return S(f).owner->Write(*S(f).file, buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return S(f).owner->Truncate(*S(f).file, size);
}
int Sync(sqlite3_file* f, int flags) {
    return S(f).owner->Sync(*S(f).file, flags);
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
    return S(f).owner->FileControl(*S(f).file, op, arg);
}
int SectorSize(sqlite3_file* f) {
    return R(f)->pMethods->xSectorSize(R(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return S(f).owner->DeviceCharacteristics(*S(f).file);
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return S(f).owner->ShmMap(*S(f).file, region, size, extend, out);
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

// Without memory-mapped reads (version 2) every change goes through Write.
constexpr sqlite3_io_methods Methods(bool mapped) {
    // The version tells SQLite how far the table may be read: 2 ends with the shared memory calls
    // that the write-ahead log needs, and 3 adds Fetch and Unfetch. At 2 the null entries are
    // therefore not called.
    return {mapped ? 3 : 2,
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
            mapped ? Fetch : nullptr,
            mapped ? Unfetch : nullptr};
}
const sqlite3_io_methods kMapped = Methods(true);
const sqlite3_io_methods kUnmapped = Methods(false);

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    ShimVfs& owner = Owner(vfs);
    // SQLite closes a file whose pMethods is set even when the open failed. Null until the end
    // means a refused open does not reach Close with owner and file still unset.
    file->pMethods = nullptr;
    // The flags go by reference, so a change made here is what the default layer opens with.
    int rc = owner.BeforeOpen(name, flags);
    if (rc != SQLITE_OK) return rc;
    sqlite3_vfs* real = Real();
    // The default layer needs its own file object of its own size, zeroed so that pMethods reads
    // as null if xOpen leaves it alone.
    auto* realFile = static_cast<sqlite3_file*>(std::calloc(1, real->szOsFile));
    rc = real->xOpen(real, name, realFile, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A failed xOpen may still have set pMethods, and SQLite's rule is that such a file must
        // be closed.
        if (realFile->pMethods) realFile->pMethods->xClose(realFile);
        std::free(realFile);
        return rc;
    }
    S(file).owner = &owner;
    S(file).file = new ShimVfs::File{realFile, name ? name : ""};
    file->pMethods = owner.mappedReads() ? &kMapped : &kUnmapped;
    // Called last, when the file is fully set up, so an override can already ask for its size or
    // bytes.
    owner.Opened(*S(file).file);
    return SQLITE_OK;
}

int DeleteFile(sqlite3_vfs* vfs, const char* name, int sync) {
    return Owner(vfs).Delete(name, sync);
}
// From here on the default layer is passed in place of the shim, because its functions expect
// their own sqlite3_vfs and not one whose pAppData is a ShimVfs.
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

long long ShimVfs::File::Size() const {
    // Stays 0 if the default layer cannot tell the size, and Bytes then returns nothing.
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    return size;
}

std::string ShimVfs::File::Bytes(long long offset, long long n) const {
    long long size = Size();
    if (offset >= size) return {};
    // Clipped to the end of the file: with a size of 100, offset 90 and n = 20 give 10 bytes.
    std::string bytes(static_cast<size_t>(std::min(n, size - offset)), '\0');
    real->pMethods->xRead(real, bytes.data(), static_cast<int>(bytes.size()), offset);
    return bytes;
}

ShimVfs::ShimVfs(const std::string& prefix, bool mappedReads)
    : vfs_(std::make_unique<sqlite3_vfs>()), mappedReads_(mappedReads) {
    static std::atomic<int> count{0};
    // SQLite finds a layer by name, so the process id and a counter shared by all instances keep
    // two layers with the same prefix apart.
    name_ = prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    sqlite3_vfs* real = Real();
    std::memset(vfs_.get(), 0, sizeof(sqlite3_vfs));
    // Version 2 is the first with xCurrentTimeInt64, the last entry filled in below.
    vfs_->iVersion = 2;
    vfs_->szOsFile = sizeof(ShimFile);
    vfs_->mxPathname = real->mxPathname;
    // SQLite keeps this pointer, so name_ must not change while the layer is registered.
    vfs_->zName = name_.c_str();
    vfs_->pAppData = this;
    vfs_->xOpen = Open;
    vfs_->xDelete = DeleteFile;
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
    // The 0 leaves the default layer as it is, which Real() depends on; a connection has to ask
    // for this one by name.
    sqlite3_vfs_register(vfs_.get(), 0);
}

ShimVfs::~ShimVfs() {
    // Runs before the members are destroyed, so SQLite lets go of the table and its name while
    // both still exist.
    sqlite3_vfs_unregister(vfs_.get());
}

int ShimVfs::BeforeOpen(const char*, int&) {
    return SQLITE_OK;
}

void ShimVfs::Opened(const File&) {}

int ShimVfs::Write(const File& file, const void* buf, int n, long long offset) {
    return file.real->pMethods->xWrite(file.real, buf, n, offset);
}

int ShimVfs::Truncate(const File& file, long long size) {
    return file.real->pMethods->xTruncate(file.real, size);
}

int ShimVfs::Sync(const File& file, int flags) {
    return file.real->pMethods->xSync(file.real, flags);
}

int ShimVfs::FileControl(const File& file, int op, void* arg) {
    return file.real->pMethods->xFileControl(file.real, op, arg);
}

int ShimVfs::DeviceCharacteristics(const File& file) {
    return file.real->pMethods->xDeviceCharacteristics(file.real);
}

int ShimVfs::ShmMap(const File& file, int region, int size, int extend, void volatile** out) {
    return file.real->pMethods->xShmMap(file.real, region, size, extend, out);
}

int ShimVfs::Delete(const char* path, int sync) {
    return Real()->xDelete(Real(), path, sync);
}

}  // namespace rh::test
