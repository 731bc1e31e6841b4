/*
 * Converts text to numbers and bytes, and compares, trims and splits it, without using the locale.
 * The integer parsers share ParseDigits, which advances the caller's pointer, and the core::string
 * overloads mostly forward to the pointer versions. The case-insensitive comparisons rest on
 * StrNICmp or on the same ASCII folding.
 */
#include "Runtime/Utilities/Word.h"
#include <cstring>

namespace
{
    bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    unsigned char ToLowerASCII(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

    // Accumulated unsigned so that long digit runs wrap instead of overflowing a signed value.
    uint64_t ParseDigits(const char*& p)
    {
        uint64_t value = 0;
        while (IsDigit(*p))
        {
            value = value * 10u + static_cast<uint64_t>(*p - '0');
            ++p;
        }
        return value;
    }

    // Relies on ASCII order, digits below upper case below lower case, so testing from the top
    // down needs no upper bounds: 'f' gives 15, 'F' 15, '7' 7.
    int HexDigitValue(char c)
    {
        if (c >= 'a')
            return c - 'a' + 10;
        if (c >= 'A')
            return c - 'A' + 10;
        return c - '0';
    }
}

int32_t StringToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Keeping the low 32 bits gives the same result as wrapping at 32 bits all along: "4294967297"
    // becomes 1.
    uint32_t value = static_cast<uint32_t>(ParseDigits(p));
    // Negating while unsigned also covers the smallest value: "-2147483648" yields 0x80000000,
    // which converts to INT32_MIN.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t StringToInt(const core::string& text) { return StringToInt(text.c_str()); }

uint64_t StringToUInt64(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    if (*p == '-')
        return 0;
    if (*p == '+')
        ++p;
    return ParseDigits(p);
}

uint64_t StringToUInt64(const core::string& text) { return StringToUInt64(text.c_str()); }

// Text must not be null, and leading blanks are not skipped. "-1.25" builds 1, 1.2, then 1.25,
// applies the sign and reports 5 characters used. There is no exponent: "1e5" gives 1 with 1
// character used.
float SimpleStringToFloat(const char* text, int* outConsumed)
{
    const char* p = text;
    double sign = 1.0;
    if (*p == '+' || *p == '-')
    {
        if (*p == '-')
            sign = -1.0;
        ++p;
    }
    double value = 0.0;
    while (IsDigit(*p))
    {
        value = value * 10.0 + (*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (IsDigit(*p))
        {
            value += (*p - '0') * weight;
            weight *= 0.1;
            ++p;
        }
    }
    if (outConsumed != nullptr)
        *outConsumed = static_cast<int>(p - text);
    return static_cast<float>(sign * value);
}

// Reads 2 × byteCount characters, high digit first: "3f" becomes (3 << 4) | 15 = 63.
void HexStringToBytes(const char* text, size_t byteCount, void* outBytes)
{
    unsigned char* out = static_cast<unsigned char*>(outBytes);
    for (size_t i = 0; i < byteCount; ++i)
        out[i] = static_cast<unsigned char>((HexDigitValue(text[2 * i]) << 4) | HexDigitValue(text[2 * i + 1]));
}

void BytesToHex(const void* bytes, size_t count, char* outText)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        outText[2 * i] = kDigits[in[i] >> 4];
        outText[2 * i + 1] = kDigits[in[i] & 15];
    }
}

int StrCmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    // Testing only x for the terminator is enough: if b ends first, the bytes differ and the loop
    // stops.
    while (*x != 0 && *x == *y)
    {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char cx = ToLowerASCII(x[i]);
        unsigned char cy = ToLowerASCII(y[i]);
        // A terminator shared by both strings ends the loop with 0, so nothing past it is read
        // even when n is larger.
        if (cx != cy || cx == 0)
            return static_cast<int>(cx) - static_cast<int>(cy);
    }
    return 0;
}

// The largest size_t serves as no limit; a difference or the shared terminator ends the
// comparison.
int StrICmp(const char* a, const char* b) { return StrNICmp(a, b, static_cast<size_t>(-1)); }

bool BeginsWith(const char* text, const char* prefix)
{
    size_t n = strlen(prefix);
    // strncmp stops at the terminator of a text shorter than the prefix, so such a text does not
    // match.
    return strncmp(text, prefix, n) == 0;
}

bool BeginsWith(const core::string& text, const char* prefix)
{
    size_t n = strlen(prefix);
    // The length test must come first, as memcmp would otherwise read past a shorter text.
    return n <= text.size() && memcmp(text.c_str(), prefix, n) == 0;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    return StrNICmp(text, prefix, strlen(prefix)) == 0;
}

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    return suffixLength <= length && memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWith(const core::string& text, const char* suffix)
{
    return EndsWith(text.c_str(), text.size(), suffix, strlen(suffix));
}

bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    // Keeps tail from pointing before the start of the text.
    if (suffixLength > length)
        return false;
    const char* tail = text + length - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
    {
        if (ToLowerASCII(static_cast<unsigned char>(tail[i])) != ToLowerASCII(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

core::string Trim(const core::string& text, const char* set)
{
    size_t first = text.find_first_not_of(set);
    // Nothing but characters of the set: the empty result carries the text's own label. Past this
    // point a kept character exists, so the search from the end finds one too.
    if (first == core::string::npos)
        return core::string(text.label());
    size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

// Appends to outParts without clearing it. "a,,b,c" split at ',' with maxParts 2 gives "a" and
// "b,c".
void Split(const core::string& text, char separator, std::vector<core::string>& outParts, int maxParts)
{
    // Handled apart because the whole text is kept, leading separators included, which the loop
    // below would skip.
    if (maxParts == 1)
    {
        if (!text.empty())
            outParts.push_back(text);
        return;
    }
    size_t pos = 0;
    // Counts this call's parts only, since outParts may already hold others.
    size_t added = 0;
    const size_t size = text.size();
    while (pos < size)
    {
        pos = text.find_first_not_of(separator, pos);
        if (pos == core::string::npos)
            break;
        if (maxParts > 0 && added + 1 == static_cast<size_t>(maxParts))
        {
            outParts.push_back(text.substr(pos));
            return;
        }
        size_t end = text.find(separator, pos);
        if (end == core::string::npos)
            end = size;
        outParts.push_back(text.substr(pos, end - pos));
        ++added;
        // Leaves pos on the separator; the next find_first_not_of skips it and any that follow,
        // which is how empty parts vanish.
        pos = end;
    }
}
