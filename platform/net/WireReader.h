#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/NetPayload.h"

namespace rh {

// Reads little-endian fields from untrusted bytes. Every read checks the remaining length and
// its own limits; the first failure latches, records why, and every later read fails too, so a
// decoder can read a whole message and test ok() once.
class WireReader {
public:
    WireReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool U8(std::uint8_t& out);
    bool U16(std::uint16_t& out);
    bool I32(std::int32_t& out);
    bool F32(float& out);  // finite values only
    bool String(std::string& out, std::size_t maxBytes);
    bool Payload(NetPayload& out);

    bool Fail(const char* why);
    bool ok() const { return error_ == nullptr; }
    bool AtEnd() const { return pos_ == size_; }
    std::size_t remaining() const { return size_ - pos_; }
    const char* error() const { return error_ ? error_ : ""; }

private:
    bool Need(std::size_t n);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    const char* error_ = nullptr;
};

}  // namespace rh
