/*
 * Runs a ConfigHttpServer on a free loopback port and checks what it answers, which documents it
 * accepts and how it treats clients that stall or send odd requests. Ordinary requests go through
 * httplib, while RawHttp writes bytes straight to a socket, so a test can send half a request or
 * pick its source address. The fixture puts the served files in a temporary directory and collects
 * the server's log lines under a mutex. The server answers without being pumped from the test
 * thread, so effects that take time are awaited by polling with a deadline.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server/ConfigDocument.h"
#include "server/ConfigHttpServer.h"
#include "server/ServerLog.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// A plain TCP connection from a chosen loopback address, for clients that misbehave.
class RawHttp {
public:
    // Binding before connecting is what sets the source address the server sees. The local port
    // stays 0, so the system picks one and several sockets can share an address such as
    // 127.0.0.21.
    RawHttp(std::uint16_t port, const char* from) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            throw std::runtime_error("cannot connect from " + std::string(from));
    }
    ~RawHttp() { close(fd_); }

    void Send(const std::string& text) {
        // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return.
        // Without it SIGPIPE would end the whole test process. The result is ignored because
        // callers judge by what ReadAll finds.
        [[maybe_unused]] const auto n = send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // Everything until the server closes, or what came within `waitMs` (`closed` tells which).
    std::string ReadAll(int waitMs, bool& closed) {
        std::string text;
        closed = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            // Polling in 20 ms slices keeps recv from blocking past the deadline when the server
            // neither sends nor closes.
            if (poll(&p, 1, 20) <= 0) continue;
            char chunk[4096];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            // Zero is an orderly close and a negative result is an error such as a reset; both
            // count as closed.
            if (n <= 0) {
                closed = true;
                break;
            }
            text.append(chunk, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int fd_ = -1;
};

class ConfigEndpoint : public ::testing::Test {
protected:
    ConfigEndpoint() {
        // The sink may run on a server thread while the test thread reads, hence the lock here and
        // in Logged. It captures the fixture, so servers have to be locals of the test body, which
        // end before lines_ and mutex_ do.
        log_.SetSink([this](ServerLogLevel, const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    std::string Write(const std::string& name, const std::string& text) {
        dir_.Write(name, text);
        return (dir_.path() / name).string();
    }
    bool Logged(const std::string& part) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Waits up to a few seconds for `done`; false if it never held.
    template <class F>
    static bool Eventually(F done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Each call makes its own client, so it tests whether a newcomer gets served. A failed
    // connection and a status other than 200 both come back as an empty string, which equals none
    // of the documents used here.
    std::string Served(std::uint16_t port) {
        httplib::Client client("127.0.0.1", port);
        const auto res = client.Get("/config");
        return res && res->status == 200 ? res->body : "";
    }

    test::TempDir dir_;
    ServerLog log_{ServerLogLevel::Debug};
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(ConfigEndpoint, ServesTheDocumentAtConfig) {
    const std::string doc = R"({"Version": 3})";
    ConfigHttpServer http(log_);
    std::string error;
    // Port 0 asks for a free port, which http.port() tells afterwards. Write runs as an argument,
    // so the file exists before Start reads it.
    ASSERT_TRUE(http.Start("127.0.0.1", 0, Write("config", doc), error)) << error;
    httplib::Client client("127.0.0.1", http.port());
    const auto res = client.Get("/config");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, doc);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(client.Get("/other")->status, 404);
    // The query string must not take part in matching the path.
    EXPECT_EQ(client.Get("/config?x=1")->body, doc) << "on the kept-alive connection";
}

TEST_F(ConfigEndpoint, RefusesAMissingOrBrokenDocumentNamingTheFile) {
    // One server object goes through three failing starts, so a refused document must leave it
    // able to try again.
    ConfigHttpServer http(log_);
    std::string error;
    const auto broken = Write("broken", "{\"Version\": ");
    EXPECT_FALSE(http.Start("127.0.0.1", 0, broken, error));
    EXPECT_NE(error.find(broken + ": not valid JSON"), std::string::npos) << error;
    // This is valid JSON, so it gets past the parser and has to be caught by the check for an
    // object at the top level.
    const auto list = Write("list", "[1]");
    EXPECT_FALSE(http.Start("127.0.0.1", 0, list, error));
    EXPECT_NE(error.find("must be a JSON object"), std::string::npos) << error;
    EXPECT_FALSE(http.Start("127.0.0.1", 0, "/nonexistent/config.json", error));
    EXPECT_NE(error.find("/nonexistent/config.json: cannot open"), std::string::npos) << error;
}

TEST_F(ConfigEndpoint, DocumentsAreReadWithinASizeLimitAndOnlyFromFiles) {
    // The text around the x's takes 9 bytes, 7 before and 2 after, so this document is 9 bytes
    // over the limit.
    const std::string big = "{\"a\": \"" + std::string(ConfigDocument::kMaxBytes, 'x') + "\"}";
    // The two devices never reach an end of file, so reading them to the end would not finish. The
    // expected message names the file type, not the size, for them and for the directory.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/urandom", "/dev/urandom: the configuration document is not a regular file"},
        {"/dev/zero", "/dev/zero: the configuration document is not a regular file"},
        {dir_.str(), dir_.str() + ": the configuration document is not a regular file"},
        {Write("big", big),
         dir_.str() + "/big: the configuration document is larger than 65536 bytes"},
    };
    for (const auto& [path, message] : cases) {
        std::string error;
        EXPECT_FALSE(ConfigDocument::Read(path, error)) << path;
        EXPECT_EQ(error, message);
    }
    std::string error;
    // Exactly at the limit is still accepted: with 65536 bytes allowed, 65527 x's plus the 9
    // around them. The assertion below guards that sum if the text is edited.
    const std::string fits = "{\"a\": \"" + std::string(ConfigDocument::kMaxBytes - 9, 'x') + "\"}";
    ASSERT_EQ(fits.size(), ConfigDocument::kMaxBytes);
    EXPECT_EQ(ConfigDocument::Read(Write("fits", fits), error), fits) << error;
}

TEST_F(ConfigEndpoint, SlowAndIdleClientsNeverHoldUpOthersAndAreClosedInTime) {
    // The numbers fit together: three addresses with 4 connections each make the 12 allowed, so
    // the endpoint and each of those addresses are full at the same moment. The 800 ms timeout is
    // far below the 3000 ms the reads below allow.
    ConfigHttpLimits limits;
    limits.maxConnections = 12;
    limits.maxConnectionsPerAddress = 4;
    limits.timeoutMs = 800;
    const std::string doc = R"({"Version": 7})";
    ConfigHttpServer http(log_, limits);
    std::string error;
    ASSERT_TRUE(http.Start("127.0.0.1", 0, Write("config", doc), error)) << error;

    // Twelve fill the endpoint.
    std::vector<std::unique_ptr<RawHttp>> slow, idle;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawHttp>(http.port(), "127.0.0.21"));
        slow.back()->Send("GET /config HTTP/1.1\r\n");  // and never the rest
        idle.push_back(std::make_unique<RawHttp>(http.port(), "127.0.0.22"));
        idle.push_back(std::make_unique<RawHttp>(http.port(), "127.0.0.23"));
    }
    // More header lines arrive but never the blank line that ends the headers, so the request
    // stays incomplete however much is sent.
    for (int line = 0; line < 3; ++line)
        for (auto& s : slow) s->Send("X-Slow: " + std::to_string(line) + "\r\n");
    // A fifth from an address that holds its share is closed at once.
    RawHttp extra(http.port(), "127.0.0.21");
    bool closed = false;
    // An empty answer together with a close means the connection was dropped without any HTTP
    // response.
    EXPECT_EQ(extra.ReadAll(2000, closed), "");
    EXPECT_TRUE(closed);

    EXPECT_EQ(Served(http.port()), doc) << "served while the slow ones hang on";
    EXPECT_TRUE(Logged("config endpoint full: closed the connection from 127.0.0.21"))
        << "the first slow one made room";

    for (auto* group : {&slow, &idle}) {
        for (auto& c : *group) {
            // The deadlines run side by side, so the first read may wait most of the timeout while
            // later ones find their connection closed already. The slow connection that was
            // dropped to make room passes here too.
            EXPECT_EQ(c->ReadAll(3000, closed), "");
            EXPECT_TRUE(closed) << "closed by its deadline";
        }
    }
    EXPECT_TRUE(Logged("refused"));
}

TEST_F(ConfigEndpoint, AnswersWholeDocumentsOnlyAndRefusesWhatItDoesNotServe) {
    const std::string doc = R"({"Version": 4, "pad": "0123456789"})";
    ConfigHttpServer http(log_);
    std::string error;
    ASSERT_TRUE(http.Start("127.0.0.1", 0, Write("config", doc), error)) << error;
    struct Case {
        std::string request;
        std::string statusLine;
        std::string body;
    };
    // Six ranges, some overlapping, would multiply the output if they were honoured. The expected
    // answer is a plain 200 with the document once.
    const std::string ranges = "Range: bytes=0-0,1-1,2-2,0-,0-,0-\r\n";
    // Several requests carry no "Connection: close", yet the loop expects a close after each: the
    // HTTP/1.0 one, where closing is the protocol's default, and the ones refused with 400 or 431.
    // A POST with a body counts as a bad request, while a DELETE without one gets 405.
    const std::vector<Case> cases = {
        {"GET /config HTTP/1.1\r\n" + ranges + "Connection: close\r\n\r\n", "HTTP/1.1 200 OK", doc},
        {"HEAD /config HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK", ""},
        {"GET /config HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", doc},
        {"POST /config HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", "HTTP/1.1 400 Bad Request",
         "bad request\n"},
        {"DELETE /config HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 405 Method Not Allowed",
         "only GET\n"},
        {"GET /etc/passwd HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 404 Not Found",
         "not found\n"},
        {"nonsense\r\n\r\n", "HTTP/1.1 400 Bad Request", "bad request\n"},
        {"GET /config HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large", "request too large\n"},
    };
    for (const Case& c : cases) {
        RawHttp raw(http.port(), "127.0.0.1");
        raw.Send(c.request);
        bool closed = false;
        // Reading until the close gives the complete answer, so the body can be compared exactly
        // and stray bytes after it would show.
        const std::string answer = raw.ReadAll(3000, closed);
        EXPECT_TRUE(closed) << c.request.substr(0, 30);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.statusLine) << c.request.substr(0, 30);
        const auto bodyAt = answer.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos);
        // Skips the 4 bytes of the blank line that ends the headers. For HEAD nothing may follow
        // it.
        EXPECT_EQ(answer.substr(bodyAt + 4), c.body) << c.request.substr(0, 30);
        EXPECT_NE(answer.find("Accept-Ranges: none"), std::string::npos);
    }

    // Two requests in one write on a kept-alive connection get two answers.
    RawHttp raw(http.port(), "127.0.0.1");
    // The second request asks for a close, so ReadAll ends with the answers instead of waiting out
    // its 3 seconds.
    raw.Send("GET /config HTTP/1.1\r\n\r\nGET /config HTTP/1.1\r\nConnection: close\r\n\r\n");
    bool closed = false;
    const std::string answers = raw.ReadAll(3000, closed);
    EXPECT_TRUE(closed);
    // The first Connection header in the stream belongs to the first answer, and it must be the
    // keep-alive one.
    EXPECT_EQ(answers.find("Connection: keep-alive"), answers.find("Connection: "));
    std::size_t count = 0;
    for (auto at = answers.find(doc); at != std::string::npos; at = answers.find(doc, at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(ConfigEndpoint, AChangedFileIsServedWithoutARestartAndABadOneKeepsTheLastGood) {
    const std::string path = Write("config", R"({"Version": 1})");
    ConfigHttpServer http(log_);
    std::string error;
    ASSERT_TRUE(http.Start("127.0.0.1", 0, path, error)) << error;
    ASSERT_EQ(Served(http.port()), R"({"Version": 1})");

    // Published by writing a new file over it, as an editor or a deploy would.
    Write("next", R"({"Version": 22})");
    // A rename within one directory replaces the file in one step, so a reader finds either the
    // whole old document or the whole new one. The versions in this test are 14, 15, 12 and 16
    // bytes long, so the size changes each time as well.
    std::filesystem::rename(dir_.path() / "next", path);
    EXPECT_TRUE(Eventually([&] { return Served(http.port()) == R"({"Version": 22})"; }));
    EXPECT_TRUE(Logged("changed on disk: serving the new document"));

    Write("config", R"({"Version": )");
    // The served text does not change when the new file is bad, so the log line is the only sign
    // that the server has looked at it. Checking the document earlier would prove nothing.
    EXPECT_TRUE(Eventually([&] { return Logged("still serving the last good document"); }));
    EXPECT_TRUE(Logged(path + ": not valid JSON"));
    EXPECT_EQ(Served(http.port()), R"({"Version": 22})");

    // Asked to (the server's SIGHUP), it reads the file again at once.
    Write("config", R"({"Version": 333})");
    http.RequestReload();
    EXPECT_TRUE(Eventually([&] { return Served(http.port()) == R"({"Version": 333})"; }));
}

}  // namespace
}  // namespace rh
