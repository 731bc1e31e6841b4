#pragma once
// A 128-bit identity: sixteen bytes, stored as "Hash128" with "bytes[0]" ... "bytes[15]" ("UInt8").
// All zero means none. Where hashes are ordered, the first eight bytes are compared as one little-endian 64-bit number
// and, when equal, the last eight the same way.
#include <cstdint>

struct Hash128
{
    uint8_t bytes[16] = {};

    Hash128() = default;
    // From its two halves, each stored little-endian.
    Hash128(uint64_t low, uint64_t high)
    {
        for (int i = 0; i < 8; ++i)
        {
            bytes[i] = uint8_t(low >> (8 * i));
            bytes[8 + i] = uint8_t(high >> (8 * i));
        }
    }
    // All zero means none.
    bool IsValid() const { return Half(0) != 0 || Half(1) != 0; }

    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }

    // The first (0) or second (1) eight bytes as a little-endian number.
    uint64_t Half(int index) const
    {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | bytes[index * 8 + i];
        return value;
    }
    bool operator==(const Hash128& other) const { return Half(0) == other.Half(0) && Half(1) == other.Half(1); }
    bool operator!=(const Hash128& other) const { return !(*this == other); }
    bool operator<(const Hash128& other) const
    {
        const uint64_t a = Half(0), b = other.Half(0);
        return a != b ? a < b : Half(1) < other.Half(1);
    }
};
