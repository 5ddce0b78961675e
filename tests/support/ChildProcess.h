#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rh::test {

// A program run beside the tests, its output (stdout and stderr) in a file. It is killed if
// it is still running when the object goes.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 std::filesystem::path output);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True once it has exited (its status is then in exitCode()).
    bool Exited();
    int exitCode() const { return exitCode_; }
    std::string Output() const;
    bool Said(const std::string& text) const { return Output().find(text) != std::string::npos; }

    // A program built beside the test programs: build/<name> or build/tests/tools/<name>.
    static std::filesystem::path Built(const std::string& name);

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

}  // namespace rh::test
