#include "Runtime/Utilities/ChunkedTextOutput.h"
#include <cstdio>
#include <cstring>

void AppendChars(ChunkedTextBuilder& builder, const char* chars, size_t length)
{
    while (length > 0)
    {
        if (builder.write >= builder.end)
        {
            builder.end = builder.NextSpan(builder.write, true);
            if (builder.write == nullptr || builder.write >= builder.end)
                return;  // the builder gave no space
        }
        size_t room = (size_t)(builder.end - builder.write);
        size_t n = length < room ? length : room;
        memcpy(builder.write, chars, n);
        builder.write += n;
        chars += n;
        length -= n;
    }
}

void AppendInt(ChunkedTextBuilder& builder, int32_t value)
{
    char text[16];
    int n = snprintf(text, sizeof(text), "%i", value);
    AppendChars(builder, text, (size_t)n);
}

void AppendUInt(ChunkedTextBuilder& builder, uint32_t value)
{
    char text[16];
    int n = snprintf(text, sizeof(text), "%u", value);
    AppendChars(builder, text, (size_t)n);
}
