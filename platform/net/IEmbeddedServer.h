#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rh {

// A room server running inside the game's process. The client only knows this interface; the
// app hands it a factory, since the server library sits above platform.
class IEmbeddedServer {
public:
    virtual ~IEmbeddedServer() = default;
    // Binds and starts serving on its own thread. False (with `error`) when the port is taken.
    virtual bool Start(const std::string& address, std::uint16_t port, std::string& error) = 0;
    virtual void Stop() = 0;
    virtual std::uint16_t port() const = 0;
    // The HTTP port of its remote configuration document; 0 when it serves none.
    virtual std::uint16_t configPort() const { return 0; }
};

using EmbeddedServerFactory = std::function<std::unique_ptr<IEmbeddedServer>()>;

}  // namespace rh
