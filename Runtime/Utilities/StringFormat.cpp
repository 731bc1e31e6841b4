/*
 * Builds engine strings from printf formats, numbers, byte counts and numbered placeholders. The
 * printf functions write into fixed stack buffers through vsnprintf, which cuts long text instead
 * of overrunning. Placeholder templates are expanded in two passes of the same routine, first to
 * measure and then to write, so their results are not cut. The joining functions reserve the final
 * length before they append.
 */
#include "Runtime/Utilities/StringFormat.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    const size_t kFormatBufferSize = 10240;
    const size_t kNumberBufferSize = 255;
    const int kMaxPlaceholderArguments = 10;
    const size_t kPlaceholderStackBufferSize = 2000;

    core::string FormatNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));
    core::string FormatNumber(const char* format, ...)
    {
        // Ample for the formats used below: the longest, "%f" of the lowest float, takes 47
        // characters (sign, 39 digits, point, 6 decimals).
        char buffer[kNumberBufferSize];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        return core::string(buffer);
    }

    // Expands the template into out (when not null) and returns the length of the expansion.
    size_t ExpandPlaceholders(const char* format, const char* const* args, const size_t* lengths, int count, char* out)
    {
        size_t n = 0;
        // Counts even when nothing is written, so the measuring and the writing pass agree on the
        // length. No terminator is added.
        auto put = [&](const char* text, size_t length) {
            if (out != nullptr)
                memcpy(out + n, text, length);
            n += length;
        };
        const char* p = format;
        while (*p != '\0')
        {
            // Doubled braces are tested before a single one, so "{{0}}" gives the text "{0}" and
            // not argument 0.
            if (p[0] == '{' && p[1] == '{')
            {
                put("{", 1);
                p += 2;
            }
            else if (p[0] == '}' && p[1] == '}')
            {
                put("}", 1);
                p += 2;
            }
            else if (p[0] == '{')
            {
                const char* close = strchr(p, '}');
                // Without a closing brace the placeholder runs to the end of the template, which
                // also ends the loop.
                const char* next = close != nullptr ? close + 1 : p + strlen(p);
                if (p[1] >= '0' && p[1] <= '9')
                {
                    // Just one digit is read and the rest up to the brace is skipped, so "{12}"
                    // selects argument 1.
                    int index = p[1] - '0';
                    if (index < count)
                        put(args[index], lengths[index]);
                    else
                        put(p, static_cast<size_t>(next - p));
                }
                p = next;
            }
            else
            {
                put(p, 1);
                ++p;
            }
        }
        return n;
    }
}

core::string VFormat(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int length = vsnprintf(buffer, sizeof buffer, format, args);
    // On a formatting error the buffer's content can't be relied on, so the result is made empty.
    if (length < 0)
        buffer[0] = '\0';
    return core::string(buffer);
}

core::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormat(format, args);
    va_end(args);
    return result;
}

int VSNPrintf(char* buffer, size_t size, const char* format, va_list args)
{
    // Must come first: with size 0 the index size - 1 below would wrap around.
    if (buffer == nullptr || size == 0)
        return 0;
    int length = vsnprintf(buffer, size, format, args);
    buffer[size - 1] = '\0';
    if (length < 0)
    {
        buffer[0] = '\0';
        return 0;
    }
    // A result equal to size tells the caller that the text was cut: 20 characters into 8 bytes
    // return 8, while the buffer holds 7 and the terminator.
    return static_cast<size_t>(length) < size ? length : static_cast<int>(size);
}

int SNPrintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = VSNPrintf(buffer, size, format, args);
    va_end(args);
    return result;
}

core::string IntToString(int32_t value) { return FormatNumber("%i", value); }
core::string UnsignedIntToString(uint32_t value) { return FormatNumber("%u", value); }
// The cast matches "%lli" on platforms where int64_t is long rather than long long.
core::string Int64ToString(int64_t value) { return FormatNumber("%lli", static_cast<long long>(value)); }
core::string UInt64ToString(uint64_t value) { return FormatNumber("%llu", static_cast<unsigned long long>(value)); }
core::string FloatToString(float value) { return FormatNumber("%f", static_cast<double>(value)); }

core::string FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return core::string("Unknown");
    // Each unit takes over at half its size: 511 gives "511 B", 512 gives "0.5 KB" and 524,288
    // gives "0.5 MB".
    if (bytes <= 511)
        return Format("%lld B", static_cast<long long>(bytes));
    if (bytes < 524288)
        return Format("%01.1f KB", static_cast<double>(bytes) / 1024.0);
    // The integer division drops the bytes below a whole KB before the value is scaled to MB.
    if (bytes <= 536870911)
        return Format("%01.1f MB", static_cast<double>(bytes / 1024) / 1024.0);
    return Format("%01.2f GB", static_cast<double>(bytes / 1048576) / 1024.0);
}

core::string FormatWithPlaceholders(const char* format, ...)
{
    const char* args[kMaxPlaceholderArguments];
    size_t lengths[kMaxPlaceholderArguments];
    int count = 0;
    va_list list;
    va_start(list, format);
    // The list must end with a null pointer; the loop reads one argument past the last one kept to
    // find it.
    for (const char* arg = va_arg(list, const char*); arg != nullptr && count < kMaxPlaceholderArguments; arg = va_arg(list, const char*))
    {
        args[count] = arg;
        lengths[count] = strlen(arg);
        ++count;
    }
    va_end(list);

    if (format == nullptr)
        return core::string();
    // Returned without expansion, so doubled braces stay doubled when no arguments are given.
    if (count == 0)
        return core::string(format);

    size_t length = ExpandPlaceholders(format, args, lengths, count, nullptr);
    char stackBuffer[kPlaceholderStackBufferSize];
    char* buffer = stackBuffer;
    // 1,999 characters still use the stack; from 2,000 on a temporary block of exactly the
    // measured length is taken.
    if (length >= kPlaceholderStackBufferSize)
    {
        buffer = static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, length));
        if (buffer == nullptr)
            return core::string();
    }
    ExpandPlaceholders(format, args, lengths, count, buffer);
    // The length is passed explicitly because the buffer has no terminator.
    core::string result(buffer, length);
    if (buffer != stackBuffer)
        VELTO_FREE(kMemTempAlloc, buffer);
    return result;
}

core::string Append(const char* a, const char* b)
{
    // Both pointers must be non-null, since strlen reads them unchecked.
    size_t la = strlen(a);
    size_t lb = strlen(b);
    core::string result(kMemString);
    result.reserve(la + lb);
    result.append(a, la);
    result.append(b, lb);
    return result;
}

core::string Append(const core::string& a, const char* b)
{
    size_t lb = strlen(b);
    core::string result(kMemString);
    result.reserve(a.size() + lb);
    result.append(a);
    result.append(b, lb);
    return result;
}

core::string Join(const core::string& a, const core::string& separator, const core::string& b)
{
    core::string result(kMemString);
    // Decides both the reserved length and the append below, so the two stay in step.
    bool both = !a.empty() && !b.empty();
    result.reserve(a.size() + (both ? separator.size() : 0) + b.size());
    result.append(a);
    if (both)
        result.append(separator);
    result.append(b);
    return result;
}
