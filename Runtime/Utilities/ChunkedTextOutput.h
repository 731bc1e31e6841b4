#pragma once
// Number and character output into a text builder that hands out writable spans chunk by chunk.
#include <cstddef>
#include <cstdint>

// The builder side (the shader-text builder of the graphics device implements it). write is the
// next character to write, end the end of the current writable span.
class ChunkedTextBuilder
{
public:
    char* write = nullptr;
    char* end = nullptr;

    // Records how far the current chunk was filled (writePosition) and, when more space is wanted
    // and the chunk is full, starts a new chunk; updates writePosition to the writable span's start
    // and answers its end.
    virtual char* NextSpan(char*& writePosition, bool wantMore) = 0;

protected:
    ~ChunkedTextBuilder() = default;
};

void AppendChars(ChunkedTextBuilder& builder, const char* chars, size_t length);
void AppendInt(ChunkedTextBuilder& builder, int32_t value);
void AppendUInt(ChunkedTextBuilder& builder, uint32_t value);
