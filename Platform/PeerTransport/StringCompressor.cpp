// Message texts: a 16-bit length and UTF-8 bytes.
#include "Platform/PeerTransport/StringCompressor.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace peernet
{
    namespace
    {
        // The length of the longest prefix of text[0, length) that ends on a whole UTF-8 character.
        size_t StringCompressorWholeCharacters(const char* text, size_t length)
        {
            // The backward walk steps over continuation bytes (10xxxxxx), so that text[end - 1]
            // becomes the byte that begins the last character. Cutting "aé€" after 4 bytes leaves
            // the lone lead 0xE2: back is 0, expected is 3, and the result is 3, just "aé".
            size_t end = length;
            size_t back = 0;
            while (end > 0 && back < 4 && (static_cast<unsigned char>(text[end - 1]) & 0xC0u) == 0x80u)
            {
                --end;
                ++back;
            }
            // Nothing but continuation bytes, or an empty prefix: there is no character start to
            // cut back to, so the length stays as it is.
            if (end == 0)
                return length;
            const unsigned char lead = static_cast<unsigned char>(text[end - 1]);
            size_t expected = 1;
            if (lead >= 0xF0u)
                expected = 4;
            else if (lead >= 0xE0u)
                expected = 3;
            else if (lead >= 0xC0u)
                expected = 2;
            // A lead byte whose continuation bytes were cut off goes too.
            if (lead >= 0xC0u && back + 1 < expected)
                return end - 1;
            return length;
        }

        // Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
        bool StringCompressorIsUtf8(const unsigned char* text, size_t length)
        {
            size_t i = 0;
            while (i < length)
            {
                // A lead byte gives the number of continuation bytes and the top bits of the code
                // point. 0xC0 and 0xC1 could begin overlong forms of ASCII and nothing else, and
                // 0xF5 upwards would pass U+10FFFF, so these ranges leave them out.
                const unsigned char c = text[i];
                if (c < 0x80u)
                {
                    ++i;
                    continue;
                }
                size_t count;
                uint32_t code;
                if (c >= 0xC2u && c <= 0xDFu)
                {
                    count = 1;
                    code = c & 0x1Fu;
                }
                else if (c >= 0xE0u && c <= 0xEFu)
                {
                    count = 2;
                    code = c & 0x0Fu;
                }
                else if (c >= 0xF0u && c <= 0xF4u)
                {
                    count = 3;
                    code = c & 0x07u;
                }
                else
                    return false;
                // The character's last byte is at i + count and must lie inside the text; testing
                // this first keeps the loop below from reading past the end.
                if (i + count >= length)
                    return false;
                for (size_t k = 1; k <= count; ++k)
                {
                    const unsigned char next = text[i + k];
                    if ((next & 0xC0u) != 0x80u)
                        return false;
                    // Six more bits per continuation byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
                    code = (code << 6) | (next & 0x3Fu);
                }
                // The lead ranges still let through E0 80 80 (overlong), ED A0 80 (a surrogate)
                // and F4 90 80 80 (0x110000), so the finished code point is checked too.
                if ((count == 2 && (code < 0x800u || (code >= 0xD800u && code <= 0xDFFFu))) || (count == 3 && (code < 0x10000u || code > 0x10FFFFu)))
                    return false;
                i += count + 1;
            }
            return true;
        }
    }

    StringCompressor* StringCompressor::Instance()
    {
        static StringCompressor instance;
        return &instance;
    }

    void StringCompressor::EncodeString(const char* input, int maxCharsToWrite, BitStream* output) const
    {
        if (output == nullptr)
            return;
        size_t length = input != nullptr ? std::strlen(input) : 0;
        // maxCharsToWrite counts a terminator that is not sent: 4 allows 3 bytes, and 0, 1 or a
        // negative value leaves an empty text.
        const size_t limit = maxCharsToWrite > 0 ? size_t(maxCharsToWrite - 1) : 0;
        if (length > limit)
            length = StringCompressorWholeCharacters(input, limit);
        // The length has to fit its 16-bit field before the cast below; 65536 would wrap to 0
        // while the bytes still followed.
        if (length > 0xFFFFu)
            length = StringCompressorWholeCharacters(input, 0xFFFFu);
        output->Write(uint16_t(length));
        output->Write(input, unsigned(length));
    }

    void StringCompressor::EncodeString(const std::string& input, BitStream* output) const
    {
        // The + 1 makes up for the terminator that the other overload subtracts. That overload
        // measures with strlen, so a string holding a zero byte is sent up to that byte.
        EncodeString(input.c_str(), int(std::min<size_t>(input.size(), 0xFFFFu) + 1), output);
    }

    bool StringCompressor::DecodeString(char* output, int maxCharsToWrite, BitStream* input) const
    {
        if (output == nullptr || maxCharsToWrite <= 0)
            return false;
        // Emptied before the first check on the stream, so that the failures below leave an empty
        // text behind.
        output[0] = 0;
        if (input == nullptr)
            return false;
        // The length may be read successfully before its bytes turn out to be missing, so the
        // position is kept to undo that read as well.
        const unsigned start = input->GetReadOffset();
        uint16_t length = 0;
        if (!input->Read(length) || input->GetNumberOfUnreadBits() < unsigned(length) * 8u)
        {
            input->SetReadOffset(start);
            return false;
        }
        if (int(length) + 1 > maxCharsToWrite)
        {
            input->IgnoreBytes(length);
            return false;
        }
        (void)input->Read(output, length);
        // The text has been consumed by now, so a rejection here leaves the stream at whatever
        // follows it. A zero byte passes as UTF-8 but would end the C string early, hence the
        // separate search.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(output);
        if (std::memchr(bytes, 0, length) != nullptr || !StringCompressorIsUtf8(bytes, length))
        {
            output[0] = 0;
            return false;
        }
        output[length] = 0;
        return true;
    }

    bool StringCompressor::DecodeString(std::string& output, int maxBytes, BitStream* input) const
    {
        output.clear();
        if (maxBytes <= 0)
            return false;
        // maxBytes includes the terminator. 0x10000 bytes hold the longest text a 16-bit length
        // can announce plus its terminator, so a larger limit need not allocate more.
        std::vector<char> buffer(size_t(std::min(maxBytes, 0x10000)));
        if (!DecodeString(buffer.data(), int(buffer.size()), input))
            return false;
        // Assigning from a char pointer relies on the terminator that the successful decode wrote;
        // no characters are lost, since texts with a zero byte were refused.
        output = buffer.data();
        return true;
    }
}
