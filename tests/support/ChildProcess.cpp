/*
 * Starts a program with fork and exec, sends its output to a file, and polls for its end without
 * blocking. The first successful wait stores the exit code, and later calls answer from it.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace rh::test {

namespace fs = std::filesystem;

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args,
                           fs::path output)
    : output_(std::move(output)) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers refer into the strings of `all`, which must not change before execv.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails; 127 is the shell's code for a command not found.
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0 || Exited()) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool ChildProcess::Exited() {
    if (pid_ <= 0) return true;
    if (exitCode_ >= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // Death by signal is reported as a shell does: SIGKILL (9) gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string ChildProcess::Output() const {
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path ChildProcess::Built(const std::string& name) {
    const fs::path tests = fs::read_symlink("/proc/self/exe").parent_path();  // build/tests
    for (const fs::path& p : {tests.parent_path() / name, tests / "tools" / name})
        if (fs::exists(p)) return p;
    // With neither file present, the first candidate is returned, so the path may not exist.
    return tests.parent_path() / name;
}

}  // namespace rh::test
