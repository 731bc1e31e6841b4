/*
 * Holds a class layout as one flat, depth-first array of nodes, and finds parents, children and
 * siblings only by comparing the levels of neighbouring nodes. Type and field names are kept as
 * offsets, with strings found in the shared common buffer stored there rather than in the tree.
 * Stored trees are read from either a recursive record form or a flat blob, in both cases into a
 * scratch tree that replaces the target only once the read has succeeded. Writing produces the
 * blob form only, and byte offsets are never part of it.
 */
#include "Runtime/Serialize/TypeTree.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/CommonString.h"

namespace
{
    // Both string offsets are 0, which GetString turns into "" while the tree's string buffer is
    // still empty.
    const TypeTreeNode kFreshNode = { 1, 0, 0, 0, 0, -1, -1, 0 };
    const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";
}

// ---------------------------------------------------------------------------------------------------
// Iterator

const TypeTreeNode& TypeTreeIterator::GetNode() const { return m_Tree->Nodes()[m_Index]; }
const char* TypeTreeIterator::Name() const { return m_Tree->GetString(GetNode().m_NameStrOffset); }
const char* TypeTreeIterator::Type() const { return m_Tree->GetString(GetNode().m_TypeStrOffset); }

// Depth-first order puts a first child directly behind its parent, so one look at the next node
// decides. The level sum is computed as int and cannot wrap at 255.
TypeTreeIterator TypeTreeIterator::Children() const
{
    const dynamic_array<TypeTreeNode, 4>& nodes = m_Tree->Nodes();
    size_t next = m_Index + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[m_Index].m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

// Deeper nodes are skipped as descendants of this node or of a later one. With levels 0, 1, 2, 2,
// 1 the sibling of index 1 is index 4, while index 3 has none because the scan meets level 1
// first.
TypeTreeIterator TypeTreeIterator::Next() const
{
    const dynamic_array<TypeTreeNode, 4>& nodes = m_Tree->Nodes();
    uint8_t level = nodes[m_Index].m_Level;
    for (size_t i = m_Index + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Level == level)
            return TypeTreeIterator(m_Tree, i);
        if (nodes[i].m_Level < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Father() const
{
    const dynamic_array<TypeTreeNode, 4>& nodes = m_Tree->Nodes();
    uint8_t level = nodes[m_Index].m_Level;
    if (level == 0)
        return TypeTreeIterator();
    // The decrement happens inside the test, so the scan starts one before the node and ends after
    // index 0 without the unsigned index wrapping.
    for (size_t i = m_Index; i-- > 0;)
    {
        if (nodes[i].m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator n = it.Next(); !n.IsNull(); n = n.Next())
        it = n;
    return it;
}

int32_t TypeTreeIterator::ByteOffset() const
{
    // The offsets array grows only as far as the last node that was given an offset, so it can be
    // shorter than the node array.
    const dynamic_array<int32_t>& offsets = m_Tree->ByteOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

TypeTreeIterator TypeTreeIterator::FindChild(const char* path) const
{
    TypeTreeIterator current = *this;
    const char* component = path;
    while (!current.IsNull())
    {
        const char* dot = strchr(component, '.');
        size_t length = dot != nullptr ? size_t(dot - component) : strlen(component);
        TypeTreeIterator child = current.Children();
        for (; !child.IsNull(); child = child.Next())
        {
            const char* name = child.Name();
            // name[length] is read only after the first length characters matched, so it stays
            // inside the string. It also rejects longer names: the component "m_Sub" does not
            // match a field "m_SubA".
            if (strncmp(name, component, length) == 0 && name[length] == '\0')
                break;
        }
        // A missing component and the final component both end the search here, the first with a
        // null iterator and the second with the match.
        if (child.IsNull() || dot == nullptr)
            return child;
        current = child;
        component = dot + 1;
    }
    // Reached only when the search starts from a null iterator.
    return TypeTreeIterator();
}

// ---------------------------------------------------------------------------------------------------
// Tree

TypeTree::TypeTree(MemLabelId label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // Root() refers to index 0 without checking, so a tree must hold at least one node at all
    // times; Reset keeps the same rule.
    m_Nodes.push_back(kFreshNode);
}

TypeTree::TypeTree(const TypeTree& other)
    : m_Nodes(other.m_Nodes), m_StringBuffer(other.m_StringBuffer), m_ByteOffsets(other.m_ByteOffsets)
{
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        m_Nodes = other.m_Nodes;
        m_StringBuffer = other.m_StringBuffer;
        m_ByteOffsets = other.m_ByteOffsets;
    }
    return *this;
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.push_back(kFreshNode);
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

// The parent must be the last node or one of its ancestors, because nesting is read from position
// and level alone. With levels 0, 1, 1, a child added to index 1 would land at index 3 with level
// 2 and read as a child of index 2. Appending may move the array, so node references taken earlier
// must not be used afterwards; iterators hold an index and stay usable.
TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    TypeTreeNode node = kFreshNode;
    node.m_Level = uint8_t(m_Nodes[parent.GetIndex()].m_Level + 1);
    m_Nodes.push_back(node);
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

// Looks in the common strings first, then walks the tree's own buffer for an equal entry, and
// appends only when both fail. With "Foo" and "Bar" stored (8 bytes with terminators), "Bar"
// returns 4 and a new "Baz" is appended at 8.
uint32_t TypeTree::StoreString(const char* text)
{
    if (const char* common = FindCommonString(text))
        return uint32_t(common - GetCommonStringBuffer()) | kCommonStringOffsetBit;

    size_t length = strlen(text);
    const char* buffer = m_StringBuffer.data();
    size_t size = m_StringBuffer.size();
    for (size_t offset = 0; offset < size;)
    {
        // The length is bounded by the bytes left, so the walk cannot run past the buffer.
        size_t entry = strnlen(buffer + offset, size - offset);
        if (entry == length && memcmp(buffer + offset, text, length) == 0)
            return uint32_t(offset);
        offset += entry + 1;
    }
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + length + 1);
    return uint32_t(size);
}

void TypeTree::SetType(const TypeTreeIterator& it, const char* type)
{
    m_Nodes[it.GetIndex()].m_TypeStrOffset = StoreString(type);
}

void TypeTree::SetName(const TypeTreeIterator& it, const char* name)
{
    m_Nodes[it.GetIndex()].m_NameStrOffset = StoreString(name);
}

void TypeTree::SetByteOffset(const TypeTreeIterator& it, int32_t offset)
{
    size_t index = it.GetIndex();
    // Nodes skipped by the growth get -1, the value ByteOffset reports for nodes without an
    // offset.
    if (m_ByteOffsets.size() <= index)
        m_ByteOffsets.resize_initialized(index + 1, -1);
    // The size is tested again so that an array that did not grow far enough drops the offset
    // instead of being written past its end.
    if (m_ByteOffsets.size() > index)
        m_ByteOffsets[index] = offset;
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & kCommonStringOffsetBit)
    {
        uint32_t local = offset & ~kCommonStringOffsetBit;
        return local < uint32_t(kCommonStringBufferSize) ? GetCommonStringBuffer() + local : "";
    }
    // The pointer leads into the tree's own buffer, so it holds only until a new string is stored
    // or the tree is reset or assigned.
    return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
}

// ---------------------------------------------------------------------------------------------------
// Comparison

bool TypeTreeNamesEqual(const char* a, const char* b)
{
    if (IsCommonStringPointer(a) && IsCommonStringPointer(b))
        return a == b;
    // A mixed pair needs the text comparison, since a tree read from a file may keep a string in
    // its own buffer that also exists in the common one.
    return strcmp(a, b) == 0;
}

// Compares the node itself first and then walks both child lists in step, so the order of fields
// matters as well as their content.
bool IsTypeTreeEqual(const TypeTreeIterator& lhs, const TypeTreeIterator& rhs)
{
    const TypeTreeNode& a = lhs.GetNode();
    const TypeTreeNode& b = rhs.GetNode();
    if (a.m_ByteSize != b.m_ByteSize || a.m_Version != b.m_Version)
        return false;
    if ((a.m_MetaFlag & kMetaFlagAlignBytes) != (b.m_MetaFlag & kMetaFlagAlignBytes))
        return false;
    if (!TypeTreeNamesEqual(lhs.Name(), rhs.Name()) || !TypeTreeNamesEqual(lhs.Type(), rhs.Type()))
        return false;
    TypeTreeIterator l = lhs.Children();
    TypeTreeIterator r = rhs.Children();
    for (; !l.IsNull() && !r.IsNull(); l = l.Next(), r = r.Next())
    {
        if (!IsTypeTreeEqual(l, r))
            return false;
    }
    // Both lists must end together; an extra child on either side makes the trees differ.
    return l.IsNull() && r.IsNull();
}

// ---------------------------------------------------------------------------------------------------
// Stored forms

namespace
{
    // Fails without moving the position or touching the output when fewer bytes remain than the
    // value needs. The copy goes through memcpy because the position need not be aligned for T.
    template<class T>
    bool ReadValue(const uint8_t*& p, const uint8_t* end, bool swap, T& out)
    {
        if (end - p < ptrdiff_t(sizeof(T)))
            return false;
        memcpy(&out, p, sizeof(T));
        p += sizeof(T);
        if (swap)
            SwapEndianBytes(out);
        return true;
    }

    // A stored tree is usable when its first node is the only root, levels descend one at a time,
    // every name offset resolves inside its buffer and the string buffer ends with a terminator.
    bool ValidateStoredTree(const TypeTree& tree)
    {
        const dynamic_array<TypeTreeNode, 4>& nodes = tree.Nodes();
        const dynamic_array<char>& strings = tree.StringBuffer();
        // With a terminator as the last byte, a string starting at any offset inside the buffer
        // ends inside it too.
        if (!strings.empty() && strings.back() != '\0')
            return false;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const TypeTreeNode& n = nodes[i];
            // Later nodes need a level from 1 to one more than the node before. Levels 0, 1, 2, 1
            // pass; 0, 1, 3 fails because the last node would have no parent.
            if (i == 0 ? n.m_Level != 0 : (n.m_Level == 0 || n.m_Level > nodes[i - 1].m_Level + 1))
                return false;
            for (uint32_t offset : { n.m_TypeStrOffset, n.m_NameStrOffset })
            {
                if (offset & kCommonStringOffsetBit)
                {
                    if ((offset & ~kCommonStringOffsetBit) >= uint32_t(kCommonStringBufferSize))
                        return false;
                }
                else if (offset >= strings.size())
                    return false;
            }
        }
        return true;
    }
}

// Rebuilds the tree from nested records: each record carries its own fields and a child count, and
// its children follow directly. The read position is held by reference, so the caller sees how far
// the reading got.
class TypeTreeRecursiveReader
{
public:
    TypeTreeRecursiveReader(TypeTree& tree, const uint8_t*& p, const uint8_t* end, int version, bool swap)
        : m_Tree(tree), m_P(p), m_End(end), m_Version(version), m_Swap(swap), m_Reported(false)
    {
    }

    // Fills the node at the iterator, then adds and reads each child with its whole subtree before
    // the next one, which is the depth-first order AddChild depends on.
    bool ReadNode(const TypeTreeIterator& it, int depth)
    {
        const char* type;
        const char* name;
        if (!ReadText(type) || !ReadText(name))
            return false;
        // Older files name the 32-bit integers by their sized names.
        if (strcmp(type, "SInt32") == 0)
            type = "int";
        else if (strcmp(type, "UInt32") == 0)
            type = "unsigned int";
        m_Tree.SetType(it, type);
        m_Tree.SetName(it, name);

        // Version 3 records carry neither index nor meta flags, so those two keep the defaults set
        // here. Version 2 has an extra value after the byte size that must be consumed to keep the
        // later fields in place.
        int32_t byteSize, index = -1, isArray, version, childCount;
        uint32_t metaFlags = 0, reserved;
        if (!ReadValue(m_P, m_End, m_Swap, byteSize))
            return false;
        if (m_Version == 2 && !ReadValue(m_P, m_End, m_Swap, reserved))
            return false;
        if (m_Version != 3 && !ReadValue(m_P, m_End, m_Swap, index))
            return false;
        if (!ReadValue(m_P, m_End, m_Swap, isArray) || !ReadValue(m_P, m_End, m_Swap, version))
            return false;
        if (m_Version != 3 && !ReadValue(m_P, m_End, m_Swap, metaFlags))
            return false;
        if (!ReadValue(m_P, m_End, m_Swap, childCount))
            return false;

        // Taken after the strings are stored and not used once children are added, since AddChild
        // may move the nodes.
        TypeTreeNode& node = m_Tree.GetNodeMutable(it);
        node.m_ByteSize = byteSize;
        node.m_Index = index;
        node.m_TypeFlags = uint8_t(isArray & 0xFF);
        node.m_Version = int16_t(version);
        node.m_MetaFlag = metaFlags;

        // The unsigned cast turns a negative count into a huge one, so -1 is refused as well. The
        // root has depth 0 and a node at depth 49 may have no children, which bounds the
        // recursion.
        if (uint32_t(childCount) > 5000 || (childCount > 0 && depth + 1 >= 50))
        {
            if (!m_Reported)
                ErrorString(kHeaderInvalid);
            m_Reported = true;
            return false;
        }
        for (int32_t i = 0; i < childCount; ++i)
        {
            TypeTreeIterator child = m_Tree.AddChild(it);
            if (!ReadNode(child, depth + 1))
                return false;
        }
        return true;
    }

private:
    // Returns a pointer into the input rather than a copy, and fails when no terminator is found
    // before the end.
    bool ReadText(const char*& out)
    {
        const void* terminator = memchr(m_P, 0, size_t(m_End - m_P));
        if (terminator == nullptr)
            return false;
        out = reinterpret_cast<const char*>(m_P);
        m_P = static_cast<const uint8_t*>(terminator) + 1;
        return true;
    }

    TypeTree& m_Tree;
    const uint8_t*& m_P;
    const uint8_t* m_End;
    int m_Version;
    bool m_Swap;
    bool m_Reported;
};

bool ReadTypeTreeBlob(TypeTree& tree, const uint8_t*& readPosition, const uint8_t* end, int fileVersion, bool swapBytes)
{
    if (readPosition == nullptr || end < readPosition)
        return false;

    if (fileVersion != 10 && fileVersion < 12)
    {
        // Recursive records: built into a scratch tree so that a failed read leaves the tree alone.
        TypeTree scratch(tree.Nodes().label());
        // The caller's position is changed only after success.
        const uint8_t* p = readPosition;
        TypeTreeRecursiveReader reader(scratch, p, end, fileVersion, swapBytes);
        if (!reader.ReadNode(scratch.Root(), 0))
            return false;
        tree = scratch;
        readPosition = p;
        return true;
    }

    const uint8_t* p = readPosition;
    int32_t nodeCount, stringSize;
    if (!ReadValue(p, end, swapBytes, nodeCount) || !ReadValue(p, end, swapBytes, stringSize))
        return false;
    // Counts are checked against the data before anything is sized from them.
    uint64_t available = uint64_t(end - p);
    // The sum is made in 64 bits, where two non-negative 32-bit counts cannot overflow it. Three
    // nodes and 10 string bytes need 3 * 24 + 10 = 82 bytes.
    if (nodeCount < 0 || stringSize < 0 || uint64_t(nodeCount) * sizeof(TypeTreeNode) + uint64_t(stringSize) > available)
        return false;
    if (nodeCount == 0)
    {
        ErrorString(kHeaderInvalid);
        return false;
    }

    TypeTree scratch(tree.Nodes().label());
    scratch.m_Nodes.resize_uninitialized(size_t(nodeCount));
    scratch.m_StringBuffer.resize_uninitialized(size_t(stringSize));
    if (scratch.m_Nodes.size() != size_t(nodeCount) || scratch.m_StringBuffer.size() != size_t(stringSize))
        return false;
    memcpy(scratch.m_Nodes.data(), p, size_t(nodeCount) * sizeof(TypeTreeNode));
    p += size_t(nodeCount) * sizeof(TypeTreeNode);
    if (stringSize != 0)
        memcpy(scratch.m_StringBuffer.data(), p, size_t(stringSize));
    p += stringSize;

    if (swapBytes)
    {
        // Level and type flags are single bytes and need no swap.
        for (TypeTreeNode& n : scratch.m_Nodes)
        {
            SwapEndianBytes(n.m_Version);
            SwapEndianBytes(n.m_TypeStrOffset);
            SwapEndianBytes(n.m_NameStrOffset);
            SwapEndianBytes(n.m_ByteSize);
            SwapEndianBytes(n.m_Index);
            SwapEndianBytes(n.m_MetaFlag);
        }
    }
    // Must follow the swap, because the offsets are checked as native values.
    if (!ValidateStoredTree(scratch))
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    // The scratch tree has no byte offsets, so those the target had are dropped.
    tree = scratch;
    readPosition = p;
    return true;
}

// The block takes 8 bytes of counts, 24 per node and the string bytes: 3 nodes and 10 string bytes
// append 90. Existing output is kept in front of it.
void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swapBytes)
{
    int32_t counts[2] = { int32_t(tree.Nodes().size()), int32_t(tree.StringBuffer().size()) };
    size_t start = output.size();
    size_t nodeBytes = tree.Nodes().size() * sizeof(TypeTreeNode);
    output.resize_uninitialized(start + sizeof(counts) + nodeBytes + tree.StringBuffer().size(), true);
    uint8_t* p = output.data() + start;
    if (swapBytes)
    {
        SwapEndianBytes(counts[0]);
        SwapEndianBytes(counts[1]);
    }
    memcpy(p, counts, sizeof(counts));
    p += sizeof(counts);
    // Iterates by value, so swapping changes the copy and not the tree.
    for (TypeTreeNode n : tree.Nodes())
    {
        if (swapBytes)
        {
            SwapEndianBytes(n.m_Version);
            SwapEndianBytes(n.m_TypeStrOffset);
            SwapEndianBytes(n.m_NameStrOffset);
            SwapEndianBytes(n.m_ByteSize);
            SwapEndianBytes(n.m_Index);
            SwapEndianBytes(n.m_MetaFlag);
        }
        memcpy(p, &n, sizeof(n));
        p += sizeof(n);
    }
    if (!tree.StringBuffer().empty())
        memcpy(p, tree.StringBuffer().data(), tree.StringBuffer().size());
}
