/*
 * Converts between UTF-8 and UTF-16 and implements a UTF-16 string that either owns its characters
 * or only refers to someone else's. Malformed input never stops a conversion; it turns into
 * replacement characters. The owns flag decides whether the buffer is freed, and owned buffers are
 * allocated and freed under the string's own label. Every buffer allocated here ends with a zero
 * unit that length does not count.
 */
#include "Runtime/Utilities/UTF16String.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

namespace
{
    const uint32_t kReplacement = 0xFFFD;

    // Decodes one code point at s (n bytes left); answers the bytes used (at least 1).
    size_t DecodeUTF8(const uint8_t* s, size_t n, uint32_t& cp)
    {
        // At least one byte must be left, as this read comes before any check of n.
        uint8_t b = s[0];
        if (b < 0x80)
        {
            cp = b;
            return 1;
        }
        size_t need;
        uint32_t min;
        // min is the smallest value that needs this many bytes. It exposes overlong forms: C0 80
        // decodes to 0, which is below 0x80.
        if ((b & 0xE0) == 0xC0) { need = 1; cp = b & 0x1F; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { need = 2; cp = b & 0x0F; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { need = 3; cp = b & 0x07; min = 0x10000; }
        else { cp = kReplacement; return 1; }
        for (size_t i = 1; i <= need; ++i)
        {
            // The bad byte itself is not consumed, so E2 41 gives one replacement and then a
            // normal 'A'. Testing i first keeps the read inside the input.
            if (i >= n || (s[i] & 0xC0) != 0x80)
            {
                cp = kReplacement;
                return i;
            }
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        // A complete sequence with a forbidden value is used up whole, so ED A0 80, an encoded
        // surrogate, gives a single replacement.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = kReplacement;
        return need + 1;
    }
}

// The output needs room for byteCount units, since no sequence yields more units than it has
// bytes. No terminator is written.
size_t ConvertUTF8ToUTF16(const char* utf8, size_t byteCount, uint16_t* out)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(utf8);
    size_t i = 0, o = 0;
    while (i < byteCount)
    {
        uint32_t cp;
        i += DecodeUTF8(s + i, byteCount - i, cp);
        if (cp >= 0x10000)
        {
            // Four input bytes give two units.
            cp -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction; its upper part 0x3D gives D83D and its
            // low ten bits 0x200 give DE00.
            out[o++] = (uint16_t)(0xD800 + (cp >> 10));
            out[o++] = (uint16_t)(0xDC00 + (cp & 0x3FF));
        }
        else
        {
            out[o++] = (uint16_t)cp;
        }
    }
    return o;
}

// The output needs up to three bytes per unit; a surrogate pair takes four for its two units. No
// terminator is written.
size_t ConvertUTF16ToUTF8(const uint16_t* chars, int count, char* out)
{
    size_t o = 0;
    for (int i = 0; i < count; ++i)
    {
        uint32_t cp = chars[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as unpaired.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
        {
            cp = kReplacement;  // unpaired surrogate
        }

        if (cp < 0x80)
        {
            out[o++] = (char)cp;
        }
        else if (cp < 0x800)
        {
            out[o++] = (char)(0xC0 | (cp >> 6));
            out[o++] = (char)(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out[o++] = (char)(0xE0 | (cp >> 12));
            out[o++] = (char)(0x80 | ((cp >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (cp & 0x3F));
        }
        else
        {
            out[o++] = (char)(0xF0 | (cp >> 18));
            out[o++] = (char)(0x80 | ((cp >> 12) & 0x3F));
            out[o++] = (char)(0x80 | ((cp >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (cp & 0x3F));
        }
    }
    return o;
}

UTF16String::UTF16String(const char* utf8, MemLabelId label_) : label(label_)
{
    if (utf8 == nullptr)
        return;
    size_t bytes = strlen(utf8);
    // One unit per input byte is the worst case, plus one for the terminator, so the text need not
    // be decoded twice.
    uint16_t* buffer = static_cast<uint16_t*>(VELTO_MALLOC(label, (bytes + 1) * sizeof(uint16_t)));
    if (buffer == nullptr)
        return;
    size_t units = ConvertUTF8ToUTF16(utf8, bytes, buffer);
    buffer[units] = 0;
    text = buffer;
    length = (int32_t)units;
    owns = 1;
}

// Makes an owned copy under the given label, even when the other string only refers to its
// characters.
UTF16String::UTF16String(const UTF16String& other, MemLabelId label_) : label(label_)
{
    CopyFrom(other.text, other.length);
}

UTF16String::~UTF16String()
{
    Release();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this == &other)
        return *this;
    // Copy first: the other string may refer to characters this one owns.
    const uint16_t* oldText = text;
    uint32_t oldOwns = owns;
    // CopyFrom returns without touching the fields when the source is empty or allocation fails.
    // Without this reset the string would then keep pointing at the buffer freed below.
    text = nullptr;
    length = 0;
    owns = 0;
    CopyFrom(other.text, other.length);
    if (oldOwns)
        VELTO_FREE(label, const_cast<uint16_t*>(oldText));
    return *this;
}

// Takes no copy, so the characters must stay valid for as long as this string refers to them. A
// null pointer or a negative count gives length 0.
void UTF16String::AssignManaged(const uint16_t* chars, int count)
{
    Release();
    text = chars;
    length = chars != nullptr && count > 0 ? count : 0;
    owns = 0;
}

// Clearing the fields makes a second call harmless and leaves the string ready for reuse.
void UTF16String::Release()
{
    if (owns)
        VELTO_FREE(label, const_cast<uint16_t*>(text));
    text = nullptr;
    length = 0;
    owns = 0;
}

// Overwrites text without freeing it, so callers must first release or set aside an owned buffer.
// The count is widened before 1 is added, which keeps the largest int from overflowing.
void UTF16String::CopyFrom(const uint16_t* chars, int count)
{
    if (chars == nullptr || count <= 0)
        return;
    uint16_t* buffer = static_cast<uint16_t*>(VELTO_MALLOC(label, ((size_t)count + 1) * sizeof(uint16_t)));
    if (buffer == nullptr)
        return;
    memcpy(buffer, chars, (size_t)count * sizeof(uint16_t));
    buffer[count] = 0;
    text = buffer;
    length = count;
    owns = 1;
}
