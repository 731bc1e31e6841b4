#pragma once
// SHA-256, for the connection handshake's password proof.
#include <array>
#include <cstddef>
#include <cstdint>

namespace peernet
{
    using PeerDigest = std::array<uint8_t, 32>;

    // The SHA-256 digest of the two byte ranges one after the other.
    [[nodiscard]] PeerDigest ComputePeerDigest(const void* first, size_t firstLength, const void* second, size_t secondLength);
}
