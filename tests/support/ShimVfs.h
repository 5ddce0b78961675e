#pragma once
#include <memory>
#include <string>

struct sqlite3_file;
struct sqlite3_vfs;

namespace rh::test {

// An SQLite file layer that passes every call to the default one. A test layer derives from it
// and overrides the calls it fails or watches, calling the base to let one through.
class ShimVfs {
public:
    ShimVfs(const ShimVfs&) = delete;
    ShimVfs& operator=(const ShimVfs&) = delete;
    virtual ~ShimVfs();

    const std::string& name() const { return name_; }
    bool mappedReads() const { return mappedReads_; }

    // One open file of this layer.
    struct File {
        sqlite3_file* real = nullptr;
        std::string path;  // empty for a temporary file

        long long Size() const;
        // What the file holds in [offset, offset + n) now, as far as it reaches.
        std::string Bytes(long long offset, long long n) const;
    };

    // Checked before the default layer opens `path` (null for a temporary file); may change
    // the flags. SQLITE_OK lets the open through.
    virtual int BeforeOpen(const char* path, int& flags);
    virtual void Opened(const File& file);
    virtual int Write(const File& file, const void* buf, int n, long long offset);
    virtual int Truncate(const File& file, long long size);
    virtual int Sync(const File& file, int flags);
    virtual int FileControl(const File& file, int op, void* arg);
    virtual int DeviceCharacteristics(const File& file);
    virtual int ShmMap(const File& file, int region, int size, int extend, void volatile** out);
    virtual int Delete(const char* path, int sync);

protected:
    // `mappedReads` lets SQLite read through a memory map; a layer that must see every change
    // of a file turns it off, so every change goes through Write.
    ShimVfs(const std::string& prefix, bool mappedReads);

private:
    std::string name_;
    std::unique_ptr<sqlite3_vfs> vfs_;
    bool mappedReads_;
};

}  // namespace rh::test
