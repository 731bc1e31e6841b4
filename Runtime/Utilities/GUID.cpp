/*
 * Makes 128-bit identifiers from the system's random source or, in a repeatable run, from a
 * counter, and writes 128-bit values as hexadecimal text. The two text forms differ in digit
 * order: one takes each 32-bit word from its lowest digit, the other takes each byte from its
 * highest.
 */
#include "Runtime/Utilities/GUID.h"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/random.h>

#include "Runtime/Utilities/RepeatableRun.h"

namespace
{
    const char kHexDigits[] = "0123456789abcdef";

    void FillRandom(uint8_t* bytes, size_t count)
    {
        size_t done = 0;
        // A call may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
        // goes on from done.
        while (done < count)
        {
            ssize_t n = getrandom(bytes + done, count - done, 0);
            if (n > 0)
                done += (size_t)n;
            else if (n < 0 && errno != EINTR)
                break;  // no kernel source (an old kernel or a sandbox): the library's device fills the rest
        }
        if (done < count)
        {
            std::random_device device;
            for (; done < count; ++done)
                bytes[done] = (uint8_t)(device() & 0xFF);
        }
    }
}

GUID GenerateGUID()
{
    uint8_t bytes[16];
    if (IsRepeatableRun())
    {
        // A repeatable run makes the same identifiers in the same order.
        static std::atomic<uint64_t> s_Made{0};
        // The atomic increment gives concurrent calls different numbers. Call 0 adds 0 and 1 to
        // the constant, call 1 adds 2 and 3, so no two halves share an input.
        const uint64_t made = s_Made++;
        const uint64_t halves[2] = {RunGeneratorSeed(0x6D1D000000000000ull + 2 * made), RunGeneratorSeed(0x6D1D000000000001ull + 2 * made)};
        memcpy(bytes, halves, sizeof(bytes));
    }
    else
        FillRandom(bytes, sizeof(bytes));
    bytes[6] = (uint8_t)((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = (uint8_t)((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    GUID guid;
    memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

void GUIDToString(const GUID& guid, char out[kGUIDStringLength + 1])
{
    // A word of 0x1234ABCD is written as "dcba4321".
    for (int word = 0; word < 4; ++word)
        for (int digit = 0; digit < 8; ++digit)
            out[word * 8 + digit] = kHexDigits[(guid.data[word] >> (digit * 4)) & 0xF];
    out[kGUIDStringLength] = '\0';
}

void Hash128ToString(const uint8_t bytes[16], char out[33])
{
    for (int i = 0; i < 16; ++i)
    {
        out[i * 2] = kHexDigits[bytes[i] >> 4];
        out[i * 2 + 1] = kHexDigits[bytes[i] & 0xF];
    }
    out[32] = '\0';
}
