#pragma once
#include <filesystem>
#include <string>

namespace rh {

// An exclusive hold on a data folder for as long as the object lives, so two games never
// write the same progress. The kernel drops it when the process ends, however it ends.
class DataFolderLock {
public:
    // Creates the folder if needed; `held()` tells whether this process now holds it.
    explicit DataFolderLock(const std::filesystem::path& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why it is not held: another game has it, or the lock file cannot be made.
    const std::string& problem() const { return problem_; }
    bool busy() const { return busy_; }

    static constexpr const char* kFileName = "roadhop.lock";

private:
    int fd_ = -1;
    bool busy_ = false;
    std::string problem_;
};

}  // namespace rh
