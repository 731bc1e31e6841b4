#pragma once
// A shared name string: the empty string, a name of the common-string buffer (no allocation, no
// count) or a counted block {32-bit count, 32-bit label, characters, terminator} shared by copies.
// Counts change with full-barrier atomic adds, so counted names may be shared across threads while
// each ConstantString object is used by one thread at a time.
#include <cstddef>
#include <cstdint>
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

// While one is alive on a thread, ConstantString::assign on that thread gives a name that equals one
// assigned before in the scope (same text, same label) the counted block made then, instead of a new
// block: loading many objects that carry the same few names makes each name once. The scope holds a
// count on every block it remembers and gives them up when it ends. Scopes nest; the innermost one
// is used. A scope stays on the thread that made it.
class ConstantStringSharingScope
{
public:
    ConstantStringSharingScope();
    ~ConstantStringSharingScope();
    ConstantStringSharingScope(const ConstantStringSharingScope&) = delete;
    ConstantStringSharingScope& operator=(const ConstantStringSharingScope&) = delete;

private:
    friend class ConstantString;
    enum { kSlotCount = 256 };
    // The remembered block of the text, or null; remembers a new block in its slot.
    const char* Find(const char* text, size_t length, uint32_t hash, MemLabelId label) const;
    void Remember(const char* block, size_t length, uint32_t hash);

    ConstantStringSharingScope* m_Outer;
    const char* m_Texts[kSlotCount];   // counted blocks (characters), or null
    uint32_t m_Hashes[kSlotCount];
    uint32_t m_Lengths[kSlotCount];
};
