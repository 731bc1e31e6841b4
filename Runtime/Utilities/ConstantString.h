#pragma once
// A shared name string: the empty string, a name of the common-string buffer (no allocation, no
// count) or a counted block {32-bit count, 32-bit label, characters, terminator} shared by copies.
// Counts change with full-barrier atomic adds, so counted names may be shared across threads while
// each ConstantString object is used by one thread at a time.
#include "Runtime/Memory/MemoryLabels.h"

class ConstantString
{
public:
    ConstantString();
    ConstantString(const ConstantString& other);
    ~ConstantString();
    ConstantString& operator=(const ConstantString& other);

    // Points at the common buffer's copy when the name is there, else at a new counted block
    // under the label. When the block cannot be allocated the string keeps its old text.
    void assign(const char* text, MemLabelId label);
    void Reset();
    const char* c_str() const { return m_Buffer; }

private:
    void Release();
    const char* m_Buffer;
};
