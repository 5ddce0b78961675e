/*
 * Runs a private redis-server child process on loopback and talks to it through one hiredis
 * connection. The constructor makes a scratch folder and picks a port once, then Start launches
 * the server and polls Connect until a PING is answered. Command is the single path for requests:
 * it turns the reply into text, which Keys and Count parse. Stop drops the connection and the
 * process but keeps folder and port, so Start can follow it.
 */
#include "tests/support/RedisProcess.h"

#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace rh::test {
namespace {

namespace fs = std::filesystem;

// The port stays zero in the bind, which lets the kernel choose a free one; getsockname then reads
// back which it chose.
std::uint16_t FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no free port for redis-server");
    }
    // Closed before returning, so that redis-server can bind the port itself.
    close(fd);
    return ntohs(a.sin_port);
}

fs::path RedisServerProgram() {
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    for (std::string dir; std::getline(path, dir, ':');) {
        if (fs::exists(fs::path(dir) / "redis-server")) return fs::path(dir) / "redis-server";
    }
    throw std::runtime_error("redis-server is not installed (scripts/setup installs it)");
}

// Recurses for arrays, so an array of "a" and "b" gives "a\nb" and an empty array gives empty
// text.
std::string Flatten(const redisReply* r) {
    switch (r->type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            return std::string(r->str, r->len);
        case REDIS_REPLY_ERROR:
            return std::string(r->str, r->len);
        case REDIS_REPLY_INTEGER:
            return std::to_string(r->integer);
        case REDIS_REPLY_NIL:
            return "(nil)";
        case REDIS_REPLY_ARRAY: {
            std::string text;
            for (std::size_t i = 0; i < r->elements; ++i)
                text += (i ? "\n" : "") + Flatten(r->element[i]);
            return text;
        }
    }
    return "";
}

}  // namespace

RedisProcess::RedisProcess() {
    char pattern[] = "/tmp/roadhop-redis-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for redis-server");
    dir_ = pattern;
    port_ = FreeTcpPort();
    Start();
}

RedisProcess::~RedisProcess() {
    Stop();
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void RedisProcess::Start() {
    Stop();
    process_ = std::make_unique<ChildProcess>(
        RedisServerProgram(),
        std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1", "--save",
                                 "", "--appendonly", "no", "--dir", dir_.string(), "--daemonize",
                                 "no"},
        dir_ / "redis.log");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (Connect()) return;
        // A server that died ends the wait at once, with its output in the error, rather than
        // after ten seconds.
        if (process_->Exited())
            throw std::runtime_error("redis-server exited: " + process_->Output());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("redis-server did not answer on port " + std::to_string(port_));
}

void RedisProcess::Stop() {
    if (context_) redisFree(context_);
    context_ = nullptr;
    process_.reset();  // killed and waited for
}

bool RedisProcess::Connect() {
    if (context_) redisFree(context_);
    context_ = redisConnectWithTimeout("127.0.0.1", port_, timeval{1, 0});
    if (!context_ || context_->err) {
        if (context_) redisFree(context_);
        context_ = nullptr;
        return false;
    }
    redisSetTimeout(context_, timeval{2, 0});
    // A server that accepts connections but answers PING with an error is not ready yet: Start
    // tries again.
    return Command({"PING"}) == "PONG";
}

std::string RedisProcess::Command(const std::vector<std::string>& args) {
    if (!context_) throw std::runtime_error("redis-server is not running");
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    // The pointers refer into args, and the explicit lengths let an argument hold spaces or zero
    // bytes.
    for (const std::string& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    if (!reply) throw std::runtime_error("redis-server did not answer");
    const std::string text = Flatten(reply);
    freeReplyObject(reply);
    return text;
}

std::vector<std::string> RedisProcess::Keys(const std::string& pattern) {
    std::vector<std::string> keys;
    std::stringstream lines(Command({"KEYS", pattern}));
    for (std::string key; std::getline(lines, key);) keys.push_back(key);
    return keys;
}

long long RedisProcess::Count(const std::string& sortedSet) {
    // A missing key counts as 0; an error reply is not a number, so stoll throws.
    return std::stoll(Command({"ZCARD", sortedSet}));
}

}  // namespace rh::test
