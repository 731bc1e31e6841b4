#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/PPtrTransfer.h"

PPtrRemapTransfer::PPtrRemapTransfer(uint32_t flags, bool writeBack)
    : TransferBase(flags), m_Functor(nullptr), m_MetaFlags(kMemTempAlloc), m_CurrentMetaFlags(0), m_WriteBack(writeBack)
{
    (void)m_MetaFlags.reserve(4);  // a capacity hint: appending grows the array on its own
    m_MetaFlags.push_back(0);
}

void PPtrRemapTransfer::PushMetaFlag(uint32_t flags)
{
    m_CurrentMetaFlags |= flags;
    m_MetaFlags.push_back(m_CurrentMetaFlags);
}

void PPtrRemapTransfer::PopMetaFlag()
{
    // The bottom entry stays: a surplus pop cannot empty the stack.
    if (m_MetaFlags.size() > 1)
        m_MetaFlags.pop_back();
    m_CurrentMetaFlags = m_MetaFlags.back();
}

void PPtrRemapTransfer::TransferPPtr(int32_t& instanceID, uint32_t)
{
    if (m_Functor == nullptr)
        return;
    int32_t result = (*m_Functor)(instanceID, m_CurrentMetaFlags);
    if (m_WriteBack)
        instanceID = result;
}

int32_t IDCollectorFunctor::operator()(int32_t instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kMetaFlagStrongPPtr) == 0)
        return instanceID;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return instanceID;
    if (!m_Collected.insert(instanceID).second)
        return instanceID;
    m_Pending.push_back(object);
    if (m_Draining)
        return instanceID;
    m_Draining = true;
    while (!m_Pending.empty())
    {
        Object* next = m_Pending.back();
        m_Pending.pop_back();
        PPtrRemapTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(this);
        next->TransferRemapPPtrs(transfer);
    }
    m_Draining = false;
    return instanceID;
}

void CollectReferencedObjects(Object& object, std::set<int32_t>& collected)
{
    IDCollectorFunctor collector(collected);
    collector(object.GetInstanceID(), kMetaFlagStrongPPtr);
}
