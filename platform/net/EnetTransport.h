/*
 * Declares the ENet version of INetTransport, in which the peer pointer doubles as the open flag,
 * set from the start of connecting until the connection is closed or lost.
 */
#pragma once

#ifndef __EMSCRIPTEN__

#include "platform/net/INetTransport.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace rh {

// The desktop transport: one ENet peer with a reliable channel and an unreliable state channel.
class EnetTransport : public INetTransport {
public:
    EnetTransport() = default;
    ~EnetTransport() override;
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    bool Open(const std::string& address, std::uint16_t port, std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return peer_ != nullptr; }
    bool Send(const std::uint8_t* data, std::size_t size, std::uint8_t channel,
              bool reliable) override;
    void Service(int timeoutMs, std::vector<TransportEvent>& out) override;

private:
    // Created by the first successful Open and destroyed with this object. peer_ points into it,
    // so the host must outlive the peer; copying is disabled because both are raw handles.
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

}  // namespace rh

#endif
