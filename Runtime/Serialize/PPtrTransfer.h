#pragma once
// Persistent pointers in every transfer kind. A PPtr<T> field is a node "PPtr<T's class name>" with
// the children "m_FileID" (int) and "m_PathID" (SInt64); the transfer kinds map instance ids to the
// stored pair (streamed and safe reads and the streamed write), build the node (type-tree generation)
// or hand the id to a remapping functor.
#include <cstddef>
#include <cstdint>
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

// "PPtr<" + class name + ">", kept for the life of the process.
const char* GetPPtrTypeString(const TypeRecord* type);

template<class T>
struct SerializeTraits<PPtr<T>>
{
    static const char* GetTypeString(const PPtr<T>&) { return GetPPtrTypeString(T::GetClassTypeRecord()); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;

    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
        data.SetInstanceID(instanceID);
    }
};

// An object-pointer field (the hierarchy links: a component's game object, a game object's
// components): stored like a PPtr<T>; on reading, and when a remap changes the id, the id is resolved
// to the object (on the loading thread through the persistent manager's threaded load).
template<class T>
struct ObjectPointerField
{
    T*& pointer;

    static const char* GetTypeString() { return GetPPtrTypeString(T::GetClassTypeRecord()); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A read never looks at what the field held before.
        int32_t instanceID = !transfer.IsReading() && pointer != nullptr ? pointer->GetInstanceID() : 0;
        int32_t before = instanceID;
        transfer.TransferPPtr(instanceID, kMetaFlagHidden);
        if (transfer.IsReading() || (transfer.IsRemapPPtrTransfer() && instanceID != before))
        {
            bool loadingThread = transfer.IsSerializingForFile() && transfer.IsThreadedRead();
            pointer = static_cast<T*>(PPtrResolve(instanceID, loadingThread, T::GetClassTypeRecord()));
        }
    }
};

template<class TransferFunction, class T>
void TransferObjectPointer(TransferFunction& transfer, T*& pointer, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
{
    ObjectPointerField<T> field{ pointer };
    transfer.Transfer(field, name, metaFlags);
}

// One element of an array of object pointers: transfers the pointer in the slot it names (a detached
// element, as type-tree generation makes, transfers a null pointer).
template<class T>
struct ObjectPointerElement
{
    T** slot = nullptr;

    static const char* GetTypeString() { return GetPPtrTypeString(T::GetClassTypeRecord()); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        T* detached = nullptr;
        ObjectPointerField<T> field{ slot != nullptr ? *slot : detached };
        field.Transfer(transfer);
    }
};

// An array of object pointers (a transform's children) seen by the transfers as a "vector" of pointer
// records; it reads and writes the array it wraps in place.
template<class T>
class ObjectPointerArray
{
public:
    typedef ObjectPointerElement<T> value_type;

    explicit ObjectPointerArray(dynamic_array<T*>& array) : m_Array(array) {}

    size_t size() const { return m_Array.size(); }
    // New slots are null.
    void resize(size_t count) { m_Array.resize(count); }

    class iterator
    {
    public:
        explicit iterator(T** at) : m_At(at) {}
        value_type& operator*()
        {
            m_Element.slot = m_At;
            return m_Element;
        }
        iterator& operator++()
        {
            ++m_At;
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_At != other.m_At; }
        bool operator==(const iterator& other) const { return m_At == other.m_At; }

    private:
        T** m_At;
        value_type m_Element;
    };

    iterator begin() { return iterator(m_Array.data()); }
    iterator end() { return iterator(m_Array.data() + m_Array.size()); }

private:
    dynamic_array<T*>& m_Array;
};

template<class T>
struct SerializeTraits<ObjectPointerArray<T>>
{
    static const char* GetTypeString(const ObjectPointerArray<T>&) { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;

    template<class TransferFunction>
    static void Transfer(ObjectPointerArray<T>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags); }
};

template<class TransferFunction, class T>
void TransferObjectPointerArray(TransferFunction& transfer, dynamic_array<T*>& array, const char* name,
                                uint32_t metaFlags = kNoTransferMetaFlags)
{
    ObjectPointerArray<T> proxy(array);
    transfer.Transfer(proxy, name, metaFlags);
}
