#include "Runtime/Utilities/CommonString.h"
#include <cstring>

namespace
{
    // Order and spelling are part of the serialized file format.
    const char kCommonStrings[kCommonStringBufferSize] =
        "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0bitset\0bool\0char\0"
        "ColorRGBA\0Component\0data\0deque\0double\0dynamic_array\0FastPropertyName\0first\0float\0Font\0"
        "GameObject\0Generic Mono\0GradientNEW\0GUID\0GUIStyle\0int\0list\0long long\0map\0Matrix4x4f\0"
        "MdFour\0MonoBehaviour\0MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0m_EditorHideFlags\0"
        "m_Enabled\0m_ExtensionPtr\0m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0m_MetaFlag\0m_Name\0"
        "m_ObjectHideFlags\0m_PrefabInternal\0m_PrefabParentObject\0m_Script\0m_StaticEditorFlags\0m_Type\0"
        "m_Version\0Object\0pair\0PPtr<Component>\0PPtr<GameObject>\0PPtr<Material>\0PPtr<MonoBehaviour>\0"
        "PPtr<MonoScript>\0PPtr<Object>\0PPtr<Prefab>\0PPtr<Sprite>\0PPtr<TextAsset>\0PPtr<Texture>\0"
        "PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0Quaternionf\0Rectf\0RectInt\0RectOffset\0second\0set\0"
        "short\0size\0SInt16\0SInt32\0SInt64\0SInt8\0staticvector\0string\0TextAsset\0TextMesh\0Texture\0"
        "Texture2D\0Transform\0TypelessData\0UInt16\0UInt32\0UInt64\0UInt8\0unsigned int\0unsigned long long\0"
        "unsigned short\0vector\0Vector2f\0Vector3f\0Vector4f\0m_ScriptingClassIdentifier\0Gradient\0Type*\0"
        "int2_storage\0int3_storage\0BoundsInt\0";
    static_assert(sizeof(kCommonStrings) == kCommonStringBufferSize, "the common-string buffer is 1094 bytes");

    CommonStringTable* s_Table = nullptr;
}

const char* GetCommonStringBuffer() { return kCommonStrings; }

bool IsCommonStringPointer(const char* text)
{
    // Compared as integers: the pointer may belong to any other object.
    uintptr_t p = reinterpret_cast<uintptr_t>(text);
    uintptr_t begin = reinterpret_cast<uintptr_t>(kCommonStrings);
    return p >= begin && p < begin + kCommonStringBufferSize;
}

uint32_t CommonStringHash(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

CommonStringTable::CommonStringTable(MemLabelId label) : m_LengthsByFirstByte()
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(label);
    const char* p = kCommonStrings;
    const char* end = kCommonStrings + kCommonStringBufferSize;
    while (p < end)
    {
        Entry e = { CommonStringHash(p), p };
        m_Buckets[e.hash % kBucketCount].push_back(e);
        const size_t length = strlen(p);
        m_LengthsByFirstByte[static_cast<unsigned char>(p[0])] |= uint64_t(1) << LengthBit(length);
        p += length + 1;
    }
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.shrink_to_fit();
}

const char* CommonStringTable::Find(const char* text) const
{
    return text != nullptr ? Find(text, strlen(text)) : nullptr;
}

const char* CommonStringTable::Find(const char* text, size_t length) const
{
    if (text == nullptr)
        return nullptr;
    if (IsCommonStringPointer(text))
        return text;
    if ((m_LengthsByFirstByte[static_cast<unsigned char>(text[0])] & (uint64_t(1) << LengthBit(length))) == 0)
        return nullptr;
    uint32_t hash = CommonStringHash(text);
    const dynamic_array<Entry>& bucket = m_Buckets[hash % kBucketCount];
    for (const Entry& e : bucket)
    {
        if (e.hash == hash && strcmp(e.text, text) == 0)
            return e.text;
    }
    return nullptr;
}

void CreateCommonStringTable()
{
    if (s_Table == nullptr)
        s_Table = VELTO_NEW(CommonStringTable, kMemString, kMemString);
}

void DestroyCommonStringTable()
{
    VELTO_DELETE(s_Table, kMemString);
    s_Table = nullptr;
}

const CommonStringTable* GetCommonStringTable() { return s_Table; }

const char* FindCommonString(const char* text)
{
    return text != nullptr ? FindCommonString(text, strlen(text)) : nullptr;
}

const char* FindCommonString(const char* text, size_t length)
{
    if (text == nullptr)
        return nullptr;
    if (s_Table != nullptr)
        return s_Table->Find(text, length);
    return IsCommonStringPointer(text) ? text : nullptr;
}
