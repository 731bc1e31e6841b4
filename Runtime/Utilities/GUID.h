#pragma once
// 128-bit identifiers: four 32-bit words.
#include <cstdint>

struct GUID
{
    uint32_t data[4];

    bool operator==(const GUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    bool operator!=(const GUID& o) const { return !(*this == o); }
};

enum { kGUIDStringLength = 32 };

// A new identifier: the 16 bytes of a freshly created random (version 4) UUID.
GUID GenerateGUID();
// 32 lower-case hexadecimal digits: per word, in word order, 8 digits least significant first.
// out receives 32 characters and a terminating zero.
void GUIDToString(const GUID& guid, char out[kGUIDStringLength + 1]);
// The four words combined with exclusive or.
inline uint32_t GUIDHash(const GUID& guid) { return guid.data[0] ^ guid.data[1] ^ guid.data[2] ^ guid.data[3]; }

// 16 bytes as 32 lower-case hexadecimal digits, two per byte (high digit first), in byte order.
void Hash128ToString(const uint8_t bytes[16], char out[33]);
