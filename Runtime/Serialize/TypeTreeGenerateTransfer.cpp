/*
 * Builds a type tree by running an object's transfer function against a transfer that records
 * fields instead of moving their data. A stack of open node indices mirrors the nesting: beginning
 * a field adds a node under the top entry, and ending it pops the entry and adds its size to the
 * parent. Version, byte size and alignment calls act on the node open at that moment, so begin and
 * end calls must be paired. GenerateTypeTree resets the tree, works out the address ranges used
 * for byte offsets and starts the run.
 */
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/SerializeServices.h"

TypeTreeGenerateTransfer::TypeTreeGenerateTransfer(TypeTree& tree, uint32_t flags, const void* primaryBase, size_t primarySize,
                                                   const void* secondaryBase, size_t secondarySize)
    : TransferBase(flags), m_Tree(tree), m_Open(kMemTempAlloc), m_NextIndex(0),
      m_PrimaryBase(reinterpret_cast<uintptr_t>(primaryBase)), m_PrimarySize(primarySize),
      m_SecondaryBase(reinterpret_cast<uintptr_t>(secondaryBase)), m_SecondarySize(secondarySize)
{
}

// With nothing open the existing root is filled in instead of a node being added, which is why the
// tree has to be reset before a run.
void TypeTreeGenerateTransfer::BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags)
{
    TypeTreeIterator node;
    if (m_Open.empty())
    {
        node = m_Tree.Root();
        m_Tree.GetNodeMutable(node).m_MetaFlag = metaFlags;
    }
    else
    {
        TypeTreeIterator parent(&m_Tree, m_Open.back());
        uint32_t inherited = m_Tree.GetNodeMutable(parent).m_MetaFlag;
        node = m_Tree.AddChild(parent);
        // A child takes over its parent's flags, except the note that some child aligns. Align may
        // already have set that on the parent for an earlier field, and it says nothing about this
        // one.
        m_Tree.GetNodeMutable(node).m_MetaFlag = (metaFlags | inherited) & ~uint32_t(kMetaFlagAnyChildAligns);
    }
    m_Tree.SetType(node, typeName);
    m_Tree.SetName(node, name);

    TypeTreeNode& n = m_Tree.GetNodeMutable(node);
    // Replaces the fresh value -1 so that the sizes of children can be summed into it.
    n.m_ByteSize = 0;
    // A skipped node uses up no index, so three nodes with the second skipped get 0, -1 and 1.
    if ((n.m_MetaFlag & kMetaFlagNoIndex) && (m_Flags & kTransferSkipUnindexedNodes))
        n.m_Index = -1;
    else
        n.m_Index = m_NextIndex++;

    // An address in neither range records nothing, and the node's offset reads as -1. Bit 31 marks
    // the secondary range: 16 bytes into it is stored as 0x80000010. Each subtraction follows a
    // lower-bound test, so it cannot wrap.
    if (address != nullptr && m_PrimaryBase != 0)
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(address);
        if (a >= m_PrimaryBase && a - m_PrimaryBase < m_PrimarySize)
            m_Tree.SetByteOffset(node, int32_t(a - m_PrimaryBase));
        else if (m_SecondaryBase != 0 && a >= m_SecondaryBase && a - m_SecondaryBase < m_SecondarySize)
            m_Tree.SetByteOffset(node, int32_t(uint32_t(a - m_SecondaryBase) | 0x80000000u));
    }
    // An index stays valid when later nodes make the array move; a reference would not.
    m_Open.push_back(node.GetIndex());
}

void TypeTreeGenerateTransfer::EndTransfer()
{
    if (m_Open.empty())
        return;
    size_t closed = m_Open.back();
    m_Open.pop_back();
    if (m_Open.empty())
        return;
    TypeTreeNode& child = m_Tree.GetNodeMutable(TypeTreeIterator(&m_Tree, closed));
    int32_t childSize = child.m_ByteSize;
    uint32_t childFlags = child.m_MetaFlag;
    TypeTreeNode& parent = m_Tree.GetNodeMutable(TypeTreeIterator(&m_Tree, m_Open.back()));
    // Once one child has a variable size the parent stays at -1. Sizes 4 and 8 give 12, while 4,
    // -1 and 8 give -1.
    parent.m_ByteSize = (parent.m_ByteSize != -1 && childSize != -1) ? parent.m_ByteSize + childSize : -1;
    if (childFlags & kMetaFlagAnyChildAligns)
        parent.m_MetaFlag |= kMetaFlagAnyChildAligns;
}

// Leaves the array node open with its "size" child already closed, so the element transferred next
// becomes the second child. The array node has no address of its own; only the size can get a byte
// offset.
void TypeTreeGenerateTransfer::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.GetNodeMutable(TypeTreeIterator(&m_Tree, m_Open.back())).m_TypeFlags = kTypeTreeNodeIsArray;
    BeginTransfer("size", "int", sizeAddress, kNoTransferMetaFlags);
    SetCurrentByteSize(4);
    EndTransfer();
}

void TypeTreeGenerateTransfer::EndArrayTransfer()
{
    // Replaces the sum of the size field and one element, and must come before the close, which
    // passes the value on to the parent.
    SetCurrentByteSize(-1);
    EndTransfer();
}

void TypeTreeGenerateTransfer::SetCurrentByteSize(int32_t size)
{
    if (!m_Open.empty())
        m_Tree.GetNodeMutable(TypeTreeIterator(&m_Tree, m_Open.back())).m_ByteSize = size;
}

// Applies to the last finished child of the open node, so it has to be called after that field
// ends and before its parent does. Without a child there is nothing to mark.
void TypeTreeGenerateTransfer::Align()
{
    if (m_Open.empty())
        return;
    TypeTreeIterator current(&m_Tree, m_Open.back());
    TypeTreeIterator child = current.Children();
    if (child.IsNull())
        return;
    TypeTreeIterator last = child.LastSibling();
    // A list aligns after its elements: the flag belongs to its "Array" node, as for a string, and
    // the list node only notes that a child aligns.
    TypeTreeIterator array = last.Children();
    if (!last.GetNode().IsArray() && !array.IsNull() && array.GetNode().IsArray() && array.Next().IsNull())
    {
        m_Tree.GetNodeMutable(array).m_MetaFlag |= kMetaFlagAlignBytes;
        m_Tree.GetNodeMutable(last).m_MetaFlag |= kMetaFlagAnyChildAligns;
    }
    else
        m_Tree.GetNodeMutable(last).m_MetaFlag |= kMetaFlagAlignBytes;
    // EndTransfer carries this note on to the outer nodes as they close.
    m_Tree.GetNodeMutable(current).m_MetaFlag |= kMetaFlagAnyChildAligns;
}

void TypeTreeGenerateTransfer::SetVersion(int version)
{
    if (!m_Open.empty())
        m_Tree.GetNodeMutable(TypeTreeIterator(&m_Tree, m_Open.back())).m_Version = int16_t(version);
}

// Only the layout matters here, so the value passed in is ignored and two locals stand for its
// parts.
void TypeTreeGenerateTransfer::TransferPPtr(int32_t&, uint32_t fieldMetaFlags)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID", fieldMetaFlags);
    Transfer(pathID, "m_PathID", fieldMetaFlags);
}

void TypeTreeGenerateTransfer::TransferTypelessDataHeader(const char* name, uint32_t&, uint32_t metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", nullptr, metaFlags);
    uint8_t element = 0;
    Transfer(element, "data");
    EndArrayTransfer();
    // Has to follow the end of the array, when the array node is the last finished child and takes
    // the align flag itself. Any earlier and the "data" element would be marked.
    Align();
}


void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Reset();
    const TypeRecord* type = object.GetType();
    // A size of 0 leaves the primary range empty, so no address falls into it.
    size_t primarySize = type != nullptr && type->size > 0 ? size_t(type->size) : 0;
    const void* secondaryBase = nullptr;
    size_t secondarySize = 0;
    // The service is optional. When it reports failure, whatever it wrote to the two outputs is
    // discarded.
    if (GetSerializeServices().scriptObjectData != nullptr && !GetSerializeServices().scriptObjectData(object, secondaryBase, secondarySize))
    {
        secondaryBase = nullptr;
        secondarySize = 0;
    }
    TypeTreeGenerateTransfer transfer(tree, flags, &object, primarySize, secondaryBase, secondarySize);
    object.TransferTypeTree(transfer);
    // A class with no serialized fields of its own along its whole chain (Object, EditorExtension, the
    // game-manager bases) still has its root.
    TypeTreeIterator root = tree.Root();
    // An untouched root still has an empty name. It gets the size 0 and index 0 that BeginTransfer
    // would have given a root without children.
    if (root.Name()[0] == '\0' && tree.NodeCount() == 1 && type != nullptr)
    {
        tree.SetName(root, "Base");
        tree.SetType(root, type->className);
        tree.GetNodeMutable(root).m_ByteSize = 0;
        tree.GetNodeMutable(root).m_Index = 0;
    }
}
