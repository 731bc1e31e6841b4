/*
 * Decodes one type entry of a serialized file's metadata from a byte range, and finds a script
 * object's script reference by adding up field sizes taken from its type tree. An entry owns its
 * tree, so destruction, moves and reading each have to leave that tree with one owner. Reading
 * works on a private position that is handed back only on success.
 */
#include "Runtime/Serialize/SerializedType.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

SerializedType::~SerializedType()
{
    VELTO_DELETE(m_OldType, kMemTypeTree);
}

// The member initializers leave m_OldType null before the body runs, so the delete in the move
// assignment has nothing to free here.
SerializedType::SerializedType(SerializedType&& other) noexcept
{
    *this = static_cast<SerializedType&&>(other);
}

SerializedType& SerializedType::operator=(SerializedType&& other) noexcept
{
    if (this != &other)
    {
        // The tree held so far goes first, since the assignment below overwrites the pointer to
        // it. The self-move test keeps this from freeing the very tree that is about to be taken.
        VELTO_DELETE(m_OldType, kMemTypeTree);
        m_Type = other.m_Type;
        memcpy(m_ScriptID, other.m_ScriptID, sizeof(m_ScriptID));
        memcpy(m_OldTypeHash, other.m_OldTypeHash, sizeof(m_OldTypeHash));
        m_IsStrippedType = other.m_IsStrippedType;
        m_ScriptTypeIndex = other.m_ScriptTypeIndex;
        m_OldType = other.m_OldType;
        other.m_OldType = nullptr;
    }
    return *this;
}

namespace
{
    bool ReadBytes(const uint8_t*& p, const uint8_t* end, void* destination, size_t size)
    {
        // Comparing what remains, rather than forming p + size, keeps the pointer within the
        // range; a failed read leaves p where it was.
        if (size_t(end - p) < size)
            return false;
        memcpy(destination, p, size);
        p += size;
        return true;
    }
}

bool ReadSerializedType(SerializedType& entry, int fileVersion, bool treesPresent, const uint8_t*& readPosition,
                        const uint8_t* end, int32_t* outClassID, bool swapBytes)
{
    if (readPosition == nullptr || end < readPosition)
        return false;
    const uint8_t* p = readPosition;

    int32_t classID;
    if (!ReadBytes(p, end, &classID, 4))
        return false;
    if (swapBytes)
        SwapEndianBytes(classID);
    // Given out before the folding below: a stored -5 in a version 15 file is reported as -5 but
    // handled as -1.
    if (outClassID != nullptr)
        *outClassID = classID;

    if (fileVersion >= 16)
    {
        uint8_t stripped;
        if (!ReadBytes(p, end, &stripped, 1))
            return false;
        entry.m_IsStrippedType = stripped != 0;
    }
    else
    {
        entry.m_IsStrippedType = false;
        entry.m_ScriptTypeIndex = -1;
        if (classID < 0)
            classID = -1;
    }

    entry.m_Type = nullptr;
    if (classID != -1 && HasTypeRegistry())
        entry.m_Type = GetTypeRegistry().FindOrCreatePlaceholderByPersistentID(classID);

    if (fileVersion >= 17)
    {
        int16_t scriptTypeIndex;
        if (!ReadBytes(p, end, &scriptTypeIndex, 2))
            return false;
        if (swapBytes)
            SwapEndianBytes(scriptTypeIndex);
        entry.m_ScriptTypeIndex = scriptTypeIndex;
    }

    if (fileVersion >= 13)
    {
        // Hashes are copied as stored.
        if ((classID == -1 || classID == kMonoBehaviourPersistentID) && !ReadBytes(p, end, entry.m_ScriptID, 16))
            return false;
        if (!ReadBytes(p, end, entry.m_OldTypeHash, 16))
            return false;
    }

    if (treesPresent)
    {
        TypeTree* tree = VELTO_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        if (!ReadTypeTreeBlob(*tree, p, end, fileVersion, swapBytes))
        {
            VELTO_DELETE(tree, kMemTypeTree);
            return false;
        }
        // The entry's earlier tree is replaced only after the new one has parsed, though the
        // fields above may already have changed when a later read fails.
        VELTO_DELETE(entry.m_OldType, kMemTypeTree);
        entry.m_OldType = tree;
    }

    readPosition = p;
    return true;
}

bool FindScriptReference(const TypeTreeIterator& root, int64_t dataPosition, TransferStreamReader& reader, bool swapBytes,
                         int32_t& outFileID, int32_t& outPathID)
{
    int64_t offset = dataPosition;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
    {
        if (strcmp(child.Name(), "m_Script") == 0)
        {
            int32_t ids[2] = { 0, 0 };
            reader.SetPosition(offset);
            reader.Read(ids, sizeof(ids));
            if (reader.IsOutOfBounds())
                return false;
            if (swapBytes)
            {
                SwapEndianBytes(ids[0]);
                SwapEndianBytes(ids[1]);
            }
            outFileID = ids[0];
            outPathID = ids[1];
            return true;
        }
        const TypeTreeNode& node = child.GetNode();
        if (node.m_ByteSize == -1)
            return false;
        offset += node.m_ByteSize;
        // A one-byte child at offset 112 moves the offset to 113, and its align flag then rounds
        // that up to 116.
        if (node.m_MetaFlag & kMetaFlagAlignBytes)
            offset = (offset + 3) & ~int64_t(3);
    }
    return false;
}
