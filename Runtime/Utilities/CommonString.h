#pragma once
// The built-in buffer of common names (105 zero-terminated strings, the last one empty) and the
// lookup table over it. The byte offset of a name in the buffer is its common-string offset, which
// serialized type trees store: the buffer's order is part of the file format.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

enum { kCommonStringBufferSize = 1094, kCommonStringCount = 105 };

// The constant buffer; always available, also without the lookup table.
const char* GetCommonStringBuffer();
// True when the pointer lies inside the common-string buffer.
bool IsCommonStringPointer(const char* text);

// 32-bit FNV-1a of the bytes of a zero-terminated string.
uint32_t CommonStringHash(const char* text);

class CommonStringTable
{
public:
    enum { kBucketCount = 20 };
    struct Entry
    {
        uint32_t hash;
        const char* text;
    };

    explicit CommonStringTable(MemLabelId label);
    CommonStringTable(const CommonStringTable&) = delete;
    CommonStringTable& operator=(const CommonStringTable&) = delete;

    // The buffer's copy of the text, or null. A pointer already inside the buffer is returned as is.
    const char* Find(const char* text) const;
    // The same for a text whose length (strlen) the caller already has.
    const char* Find(const char* text, size_t length) const;

private:
    // Bit min(length, 63) of entry b is set when a common name of that length starts with byte b:
    // most names that are not common are turned away before hashing.
    static size_t LengthBit(size_t length) { return length < 63 ? length : 63; }
    uint64_t m_LengthsByFirstByte[256];
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// The table exists between the initialisation pass (order -1) and the cleanup pass; these are the
// functions that pass registers.
void CreateCommonStringTable();
void DestroyCommonStringTable();
// Null while the table does not exist.
const CommonStringTable* GetCommonStringTable();
// Find through the global table: without the table only in-buffer pointers are answered.
const char* FindCommonString(const char* text);
const char* FindCommonString(const char* text, size_t length);
