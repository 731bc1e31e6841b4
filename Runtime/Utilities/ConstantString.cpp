#include "Runtime/Utilities/ConstantString.h"
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/CommonString.h"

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
}

ConstantString::ConstantString() : m_Buffer(kEmpty) {}

ConstantString::ConstantString(const ConstantString& other) : m_Buffer(other.m_Buffer)
{
    if (IsCounted(m_Buffer))
        __atomic_add_fetch(CountOf(m_Buffer), 1, __ATOMIC_SEQ_CST);
}

ConstantString::~ConstantString() { Release(); }

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    // Count the source first: releasing first would free a block shared with the source.
    const char* text = other.m_Buffer;
    if (IsCounted(text))
        __atomic_add_fetch(CountOf(text), 1, __ATOMIC_SEQ_CST);
    Release();
    m_Buffer = text;
    return *this;
}

void ConstantString::assign(const char* text, MemLabelId label)
{
    if (text == nullptr)
        text = kEmpty;
    // Build the new text before releasing the old one: the text may be this string's own block.
    const char* result = FindCommonString(text);
    if (result == nullptr)
    {
        size_t length = strlen(text);
        char* block = static_cast<char*>(AllocateWithLabel(length + kHeaderSize + 1, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
        if (block == nullptr)
            return;
        int32_t count = 1;
        memcpy(block, &count, sizeof(count));
        memcpy(block + 4, &label.identifier, sizeof(label.identifier));
        memcpy(block + kHeaderSize, text, length + 1);
        result = block + kHeaderSize;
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
    if (__atomic_sub_fetch(CountOf(m_Buffer), 1, __ATOMIC_SEQ_CST) == 0)
        FreeWithLabel(const_cast<char*>(m_Buffer) - kHeaderSize, LabelOf(m_Buffer));
    m_Buffer = kEmpty;
}
