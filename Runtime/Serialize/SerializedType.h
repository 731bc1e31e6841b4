#pragma once
// The type entries of a serialized file's metadata: one per class the file contains, with the stored
// type tree when the file carries trees.
#include <cstdint>
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"

struct TypeRecord;

enum : int32_t
{
    kMonoBehaviourPersistentID = 114,
};

struct SerializedType
{
    // The registered record of the class id, else the registry's "[UNREGISTERED]" placeholder for it;
    // none for class id -1.
    const TypeRecord* m_Type = nullptr;
    uint8_t m_ScriptID[16] = {};
    uint8_t m_OldTypeHash[16] = {};
    bool m_IsStrippedType = false;
    int16_t m_ScriptTypeIndex = -1;
    TypeTree* m_OldType = nullptr;   // owned; null when the file carries no trees

    SerializedType() {}
    ~SerializedType();
    SerializedType(const SerializedType&) = delete;
    SerializedType& operator=(const SerializedType&) = delete;
    SerializedType(SerializedType&& other) noexcept;
    SerializedType& operator=(SerializedType&& other) noexcept;
};

// Reads one type entry at the read position, which advances past it. outClassID, when given,
// receives the class id as stored.
[[nodiscard]] bool ReadSerializedType(SerializedType& entry, int fileVersion, bool treesPresent, const uint8_t*& readPosition,
                                      const uint8_t* end, int32_t* outClassID, bool swapBytes);

// The quick lookup of a script object's "m_Script" reference in files whose path ids are 32-bit:
// walks the root's children from the object's data position, adding each child's byte size (and its
// alignment); stops at "m_Script" and reads the file id and path id there. A child of variable size
// before it ends the walk without a result.
bool FindScriptReference(const TypeTreeIterator& root, int64_t dataPosition, TransferStreamReader& reader, bool swapBytes,
                         int32_t& outFileID, int32_t& outPathID);
