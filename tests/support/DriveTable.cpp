/*
 * Runs each level, car and seed combination in a forked child and prints the results as table
 * lines. The child drives its level, encodes the result as text and writes it to a pipe; the
 * parent waits for a child to exit, decodes the text into that child's row and closes the pipe.
 * Rows are all created before the first fork, so an index into them stays valid throughout.
 */
#include "tests/support/DriveTable.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

namespace rh {

namespace {

struct Child {
    pid_t pid;
    int fd;
    size_t row;
};

// The child's answer: "won placed seconds coins resets upside outside hidden afterReset", or
// nothing when it died.
std::string Encode(const DriveResult& r) {
    std::ostringstream out;
    out << r.won << ' ' << r.placed << ' ' << std::setprecision(10) << r.seconds << ' ' << r.coins
        << ' ' << r.resets << ' ' << r.upsideDown << ' ' << r.upsideDownOutside << ' ' << r.hidden
        << ' ' << r.hiddenAfterReset;
    return out.str();
}

DriveResult Decode(const std::string& text) {
    DriveResult r;
    std::istringstream in(text);
    // A text that breaks off, such as "1 40", has already set won and placed when reading seconds
    // fails, so the whole result is reset before the error is set.
    if (!(in >> r.won >> r.placed >> r.seconds >> r.coins >> r.resets >> r.upsideDown >>
          r.upsideDownOutside >> r.hidden >> r.hiddenAfterReset)) {
        r = DriveResult{};
        r.error = "the run ended without a result";
    }
    return r;
}

// Stops at end of file, which comes only once every write end is closed. That is why the parent
// closes its own copy right after each fork, before a later child could inherit it.
std::string ReadAll(int fd) {
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

}  // namespace

std::vector<DriveRow> DriveTable(const std::vector<int>& levels, const std::vector<int>& cars,
                                 const std::vector<uint32_t>& seeds, int jobs,
                                 const std::function<void(const DriveRow&)>& done, bool human) {
    std::vector<DriveRow> rows;
    for (int level : levels)
        for (int car : cars)
            for (uint32_t seed : seeds) rows.push_back({level, car, seed, {}});
    // With no job allowed, nothing would ever start and the loop below would not end.
    jobs = std::max(jobs, 1);
    std::vector<Child> running;
    size_t next = 0;
    auto reap = [&] {
        int status = 0;
        pid_t pid = wait(&status);
        auto it = std::find_if(running.begin(), running.end(),
                               [&](const Child& c) { return c.pid == pid; });
        if (it == running.end()) return;
        DriveRow& row = rows[it->row];
        row.result = Decode(ReadAll(it->fd));
        close(it->fd);
        running.erase(it);
        if (done) done(row);
    };
    while (next < rows.size() || !running.empty()) {
        // Starting goes before reaping: three rows with two jobs give two forks, a reap, the third
        // fork, then two reaps.
        if (next < rows.size() && static_cast<int>(running.size()) < jobs) {
            int pipeFds[2];
            if (pipe(pipeFds) != 0) break;
            // Output still buffered would be copied into the child and could be printed twice.
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) {
                close(pipeFds[0]);
                DriveOptions options;
                options.level = rows[next].level;
                options.car = rows[next].car;
                options.seed = rows[next].seed;
                options.human = human;
                const std::string answer = Encode(DriveLevel(options));
                ssize_t written = write(pipeFds[1], answer.data(), answer.size());
                // _exit skips the exit handlers and static destructors inherited from the parent.
                _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
            }
            close(pipeFds[1]);
            if (pid < 0) {
                close(pipeFds[0]);
                rows[next].result.error = "could not start the run";
                ++next;
                continue;
            }
            // The child writes a few bytes and exits, so reading after wait() cannot block it.
            running.push_back({pid, pipeFds[0], next++});
            continue;
        }
        reap();
    }
    return rows;
}

void PrintDriveHeader(std::ostream& out) {
    out << "level  car  seed  result  seconds  limit  coins      resets  upside  hidden\n";
}

void PrintDriveRow(std::ostream& out, const DriveRow& row) {
    const DriveResult& r = row.result;
    // Level 3 gives 100; from level 150 on it stays at 1570.
    const int limit = std::min(row.level, 150) * 10 + 70;
    std::ostringstream coins;
    coins << r.coins << "/" << r.placed;
    out << std::setw(5) << row.level << "  " << std::setw(3) << row.car << "  " << std::setw(4)
        << row.seed << "  " << std::setw(6)
        << (r.error.empty() ? (r.won ? "won" : "lost") : "error") << "  " << std::setw(7)
        << std::fixed << std::setprecision(1) << r.seconds << "  " << std::setw(5) << limit << "  "
        << std::left << std::setw(9) << coins.str() << std::right << "  " << std::setw(6)
        << r.resets << "  " << std::setw(6) << r.upsideDownOutside << "  " << std::setw(6)
        << r.hiddenAfterReset << "\n";
    // Unlike setw, std::fixed stays set on the caller's stream until cleared.
    out.unsetf(std::ios::fixed);
}

}  // namespace rh
