#pragma once
// Texts inside messages: a 16-bit big-endian byte length, then that many bytes of UTF-8, without
// terminator.
#include <string>

#include "Platform/PeerTransport/BitStream.h"

namespace peernet
{
    class StringCompressor
    {
    public:
        static StringCompressor* Instance();

        // Writes at most maxCharsToWrite − 1 bytes of the null-terminated input (and never more than
        // 65535), cut back to a whole UTF-8 character.
        void EncodeString(const char* input, int maxCharsToWrite, BitStream* output) const;
        void EncodeString(const std::string& input, BitStream* output) const;

        // Reads one text into output (maxCharsToWrite bytes with the terminator). False, with output
        // empty, when the stream ends inside the text (the read position is then unchanged), when the
        // text does not fit or is not UTF-8 (the text is then skipped, so the reading can go on), or
        // when a byte is 0.
        [[nodiscard]] bool DecodeString(char* output, int maxCharsToWrite, BitStream* input) const;
        [[nodiscard]] bool DecodeString(std::string& output, int maxBytes, BitStream* input) const;
    };
}
