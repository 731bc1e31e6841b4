#pragma once
// Persistent pointers in every transfer kind. A PPtr<T> field is a node "PPtr<T's class name>" with
// the children "m_FileID" (int) and "m_PathID" (SInt64); the transfer kinds map instance ids to the
// stored pair (streamed and safe reads and the streamed write), build the node (type-tree generation)
// or hand the id to a remapping functor.
#include <cstdint>
#include "Runtime/Objects/PPtr.h"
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
        int32_t instanceID = pointer != nullptr ? pointer->GetInstanceID() : 0;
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
