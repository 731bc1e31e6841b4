#pragma once
// A UTF-16 string: owned characters (allocated under its label, zero-terminated) or a view of a
// managed string's characters that it does not own.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class UTF16String
{
public:
    explicit UTF16String(const char* utf8 = nullptr, MemLabelId label = kMemUTF16String);
    UTF16String(const UTF16String& other, MemLabelId label);
    UTF16String(const UTF16String& other) : UTF16String(other, other.label) {}
    ~UTF16String();

    // Copies the other string's characters (owned afterwards, also when the other only refers to its).
    UTF16String& operator=(const UTF16String& other);
    // Refers to a managed string's characters without copying or owning them.
    void AssignManaged(const uint16_t* chars, int length);

    const uint16_t* text = nullptr;
    int32_t length = 0;
    uint32_t owns = 0;
    MemLabelId label;

private:
    void Release();
    void CopyFrom(const uint16_t* chars, int count);
};

// Conversions with room for the worst case: ConvertUTF8ToUTF16 writes at most byteCount units,
// ConvertUTF16ToUTF8 at most 3 bytes per unit. Malformed input becomes U+FFFD. Neither terminates.
size_t ConvertUTF8ToUTF16(const char* utf8, size_t byteCount, uint16_t* out);
size_t ConvertUTF16ToUTF8(const uint16_t* chars, int count, char* out);
