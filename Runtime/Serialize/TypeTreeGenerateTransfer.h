#pragma once
// The transfer kind that builds a type tree from a class's transfer function: one node per visited
// field, with its type name, byte size, index, version, meta flags and in-memory offset.
#include <cstddef>
#include <cstdint>
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

class TypeTreeGenerateTransfer : public TransferBase
{
public:
    // The tree is filled from its current (fresh) root. Field addresses inside [primaryBase,
    // primaryBase + primarySize) are stored as offsets; those inside the secondary range as offsets
    // with bit 31 set.
    TypeTreeGenerateTransfer(TypeTree& tree, uint32_t flags, const void* primaryBase = nullptr, size_t primarySize = 0,
                             const void* secondaryBase = nullptr, size_t secondarySize = 0);

    bool IsGeneratingTypeTree() const { return true; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        BeginTransfer(name, SerializeTraits<T>::GetTypeString(data), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    template<class T>
    void TransferBasicData(T&) { SetCurrentByteSize(int32_t(sizeof(T))); }

    template<class Container>
    void TransferSTLStyleArray(Container&, uint32_t metaFlags)
    {
        typedef typename Container::value_type Element;
        int32_t size = 0;
        BeginArrayTransfer("Array", "Array", &size, metaFlags);
        Element element = Element();
        Transfer(element, "data");
        EndArrayTransfer();
    }
    // A list field whose "data" element node carries the given meta flags.
    template<class Container>
    void TransferArrayWithElementFlags(Container& data, const char* name, uint32_t elementMetaFlags)
    {
        typedef typename Container::value_type Element;
        BeginTransfer(name, SerializeTraits<Container>::GetTypeString(data), &data, kNoTransferMetaFlags);
        int32_t size = 0;
        BeginArrayTransfer("Array", "Array", &size, kNoTransferMetaFlags);
        Element element = Element();
        Transfer(element, "data", elementMetaFlags);
        EndArrayTransfer();
        EndTransfer();
    }

    // A pointer record: "m_FileID" (int) and "m_PathID" (SInt64) under the field's node.
    void TransferPPtr(int32_t& instanceID, uint32_t fieldMetaFlags);

    void TransferTypelessDataHeader(const char* name, uint32_t& size, uint32_t metaFlags = kNoTransferMetaFlags);
    void TransferTypelessData(uint32_t, void*) {}
    void TransferStreamingInfo(const char* name, StreamingInfo& info) { Transfer(info, name); }

    // The last closed field of the current node gets the align flag (a list: its "Array" node) and
    // the current node the any-child-aligns flag.
    void Align();
    void SetVersion(int version);

    void BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags);
    void EndArrayTransfer();

private:
    void SetCurrentByteSize(int32_t size);

    TypeTree& m_Tree;
    dynamic_array<size_t> m_Open;   // node positions of the open fields, innermost last
    int32_t m_NextIndex;
    uintptr_t m_PrimaryBase;
    size_t m_PrimarySize;
    uintptr_t m_SecondaryBase;
    size_t m_SecondarySize;
};

// The managed data of a script object (the secondary base and size of its tree's offsets) comes from
// the serialize service record's scriptObjectData, installed by the scripting layer.

// Builds the tree of an object's current layout: resets the tree, then runs the object's
// TransferTypeTree with the object as primary base and its class's instance size as primary size.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags);

// The same for a plain struct or class with a transfer function, under the root "Base".
template<class T>
void GenerateTypeTreeOf(T& data, TypeTree& tree, uint32_t flags = 0)
{
    tree.Reset();
    TypeTreeGenerateTransfer transfer(tree, flags, &data, sizeof(T));
    TransferRoot(transfer, data);
}
