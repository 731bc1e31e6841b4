#include "Runtime/Utilities/ConstantString.h"
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/hash_map.h"

namespace
{
    const char kEmpty[1] = "";
    const size_t kHeaderSize = 8;  // count and label in front of the characters

    bool IsCounted(const char* text) { return text != kEmpty && !IsCommonStringPointer(text); }
    int32_t* CountOf(const char* text) { return reinterpret_cast<int32_t*>(const_cast<char*>(text) - kHeaderSize); }
    MemLabelId LabelOf(const char* text)
    {
        MemLabelId label;
        memcpy(&label.identifier, text - 4, sizeof(label.identifier));
        return label;
    }

    void RetainCountedBlock(const char* text) { __atomic_add_fetch(CountOf(text), 1, __ATOMIC_SEQ_CST); }

    // Drops one count of a counted block, freeing it with the last.
    void ReleaseCountedBlock(const char* text)
    {
        if (__atomic_sub_fetch(CountOf(text), 1, __ATOMIC_SEQ_CST) == 0)
            FreeWithLabel(const_cast<char*>(text) - kHeaderSize, LabelOf(text));
    }

    thread_local ConstantStringSharingScope* t_ConstantStringSharingScope = nullptr;
}

ConstantString::ConstantString() : m_Buffer(kEmpty) {}

ConstantString::ConstantString(const ConstantString& other) : m_Buffer(other.m_Buffer)
{
    if (IsCounted(m_Buffer))
        RetainCountedBlock(m_Buffer);
}

ConstantString::~ConstantString() { Release(); }

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    // Count the source first: releasing first would free a block shared with the source.
    const char* text = other.m_Buffer;
    if (IsCounted(text))
        RetainCountedBlock(text);
    Release();
    m_Buffer = text;
    return *this;
}

void ConstantString::assign(const char* text, MemLabelId label)
{
    if (text == nullptr)
        text = kEmpty;
    // Build the new text before releasing the old one: the text may be this string's own block.
    const size_t length = strlen(text);
    const char* result = FindCommonString(text, length);
    if (result == nullptr)
    {
        ConstantStringSharingScope* scope = t_ConstantStringSharingScope;
        const uint32_t hash = scope != nullptr ? hash_map_detail::HashBytes(text, length) : 0;
        if (scope != nullptr && (result = scope->Find(text, length, hash, label)) != nullptr)
            RetainCountedBlock(result);
        else
        {
            char* block = static_cast<char*>(AllocateWithLabel(length + kHeaderSize + 1, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
            if (block == nullptr)
                return;
            int32_t count = 1;
            memcpy(block, &count, sizeof(count));
            memcpy(block + 4, &label.identifier, sizeof(label.identifier));
            memcpy(block + kHeaderSize, text, length + 1);
            result = block + kHeaderSize;
            if (scope != nullptr)
                scope->Remember(result, length, hash);
        }
    }
    Release();
    m_Buffer = result;
}

void ConstantString::Reset()
{
    Release();
    m_Buffer = kEmpty;
}

void ConstantString::Release()
{
    if (!IsCounted(m_Buffer))
        return;
    ReleaseCountedBlock(m_Buffer);
    m_Buffer = kEmpty;
}

// ---------------------------------------------------------------------------------------------------
// Sharing scope

ConstantStringSharingScope::ConstantStringSharingScope()
    : m_Outer(t_ConstantStringSharingScope), m_Texts(), m_Hashes(), m_Lengths()
{
    t_ConstantStringSharingScope = this;
}

ConstantStringSharingScope::~ConstantStringSharingScope()
{
    t_ConstantStringSharingScope = m_Outer;
    for (const char* text : m_Texts)
        if (text != nullptr)
            ReleaseCountedBlock(text);
}

namespace
{
    // A name is looked for in its hash's slot and the few after it (so that names whose hashes meet
    // do not keep pushing each other out); a new name takes the first free one of them, else its own.
    const uint32_t kConstantStringSharingProbes = 4;
}

const char* ConstantStringSharingScope::Find(const char* text, size_t length, uint32_t hash, MemLabelId label) const
{
    for (uint32_t probe = 0; probe < kConstantStringSharingProbes; ++probe)
    {
        const uint32_t slot = (hash + probe) % kSlotCount;
        const char* remembered = m_Texts[slot];
        if (remembered == nullptr)
            return nullptr;
        if (m_Hashes[slot] == hash && m_Lengths[slot] == length && LabelOf(remembered) == label && memcmp(remembered, text, length) == 0)
            return remembered;
    }
    return nullptr;
}

void ConstantStringSharingScope::Remember(const char* block, size_t length, uint32_t hash)
{
    if (length >= UINT32_MAX)
        return;  // never asked for again: its length is not kept
    uint32_t slot = hash % kSlotCount;
    for (uint32_t probe = 0; probe < kConstantStringSharingProbes; ++probe)
        if (m_Texts[(hash + probe) % kSlotCount] == nullptr)
        {
            slot = (hash + probe) % kSlotCount;
            break;
        }
    if (m_Texts[slot] != nullptr)
        ReleaseCountedBlock(m_Texts[slot]);
    RetainCountedBlock(block);
    m_Texts[slot] = block;
    m_Hashes[slot] = hash;
    m_Lengths[slot] = uint32_t(length);
}
