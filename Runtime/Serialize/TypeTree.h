#pragma once
// The serialized layout of a class: one node per field, flat, in the order the class's transfer
// function visits its fields; the nesting is given by each node's level. Names are offsets, either
// into the tree's own string buffer or (bit 31 set) into the common-string buffer.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Utilities/dynamic_array.h"

// 24 bytes, identical in memory and in the blob form of a file.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_TypeFlags;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;        // -1: variable size
    int32_t m_Index;           // -1: none
    uint32_t m_MetaFlag;

    bool IsArray() const { return (m_TypeFlags & kTypeTreeNodeIsArray) != 0; }
    bool HasAlignFlags() const { return (m_MetaFlag & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns)) != 0; }
};
static_assert(sizeof(TypeTreeNode) == 24, "type tree nodes are 24 bytes");

enum : uint32_t
{
    kCommonStringOffsetBit = 0x80000000u,
};

class TypeTree;

// (tree, position of the node in the node array); the null iterator has a null tree.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }

    const TypeTreeNode& GetNode() const;
    const char* Name() const;
    const char* Type() const;
    // The first child: the next node when it lies one level deeper, else null.
    TypeTreeIterator Children() const;
    // The next sibling: the next node at the same level before any node of a smaller level, else null.
    TypeTreeIterator Next() const;
    // The nearest preceding node one level up, else null.
    TypeTreeIterator Father() const;
    TypeTreeIterator LastSibling() const;
    // The byte-offsets entry at the node's position; -1 when none was recorded.
    int32_t ByteOffset() const;
    // Follows a dotted path of field names ("m_Sub.m_Value"), one level per component.
    TypeTreeIterator FindChild(const char* path) const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && (m_Tree == nullptr || m_Index == o.m_Index); }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree;
    size_t m_Index;
};

class TypeTree
{
public:
    explicit TypeTree(MemLabelId label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    // Back to the fresh state: one root node (version 1, level 0, byte size -1, index -1), an empty
    // string buffer and no byte offsets.
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    size_t NodeCount() const { return m_Nodes.size(); }

    // Appends a node one level below the parent (it becomes the tree's last node).
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);
    void SetType(const TypeTreeIterator& it, const char* type);
    void SetName(const TypeTreeIterator& it, const char* name);
    void SetByteOffset(const TypeTreeIterator& it, int32_t offset);
    TypeTreeNode& GetNodeMutable(const TypeTreeIterator& it) { return m_Nodes[it.GetIndex()]; }

    // Resolves a stored name offset; an offset outside its buffer gives "".
    const char* GetString(uint32_t offset) const;

    const dynamic_array<TypeTreeNode, 4>& Nodes() const { return m_Nodes; }
    const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& ByteOffsets() const { return m_ByteOffsets; }

private:
    friend bool ReadTypeTreeBlob(TypeTree&, const uint8_t*&, const uint8_t*, int, bool);
    friend class TypeTreeRecursiveReader;
    uint32_t StoreString(const char* text);

    dynamic_array<TypeTreeNode, 4> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Name comparison: two names inside the common-string buffer are equal only when they are the same
// pointer; otherwise strcmp decides.
bool TypeTreeNamesEqual(const char* a, const char* b);

// Equal byte sizes, versions, names, type names and alignment flag, and pairwise equal children.
// Type flags, indices and the other meta flags are not compared.
bool IsTypeTreeEqual(const TypeTreeIterator& lhs, const TypeTreeIterator& rhs);

// Reads a stored tree: the blob form for file versions 10 and 12 or later, the recursive record form
// for earlier versions and 11. The read position advances past the tree. A truncated blob fails
// without a message and leaves the tree as it was.
[[nodiscard]] bool ReadTypeTreeBlob(TypeTree& tree, const uint8_t*& readPosition, const uint8_t* end, int fileVersion, bool swapBytes);

// Appends the blob form of a tree (node count, string buffer size, the nodes, the string buffer),
// in the other byte order when swapBytes is set.
void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swapBytes);
