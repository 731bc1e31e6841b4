/*
 * Ties one lazily or eagerly created object to the start-up and shutdown passes. The constructor
 * registers the holder's own address, so the callbacks find it again through userData. All
 * creation goes through CreateIfNeeded and all destruction through Destroy, with a null m_Object
 * meaning that there is no object.
 */
#include "Runtime/Utilities/StaticInstanceHolder.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

namespace
{
    // Copies a name, cut to capacity - 1 characters, always zero-terminated.
    void CopyName(char* dst, const char* src, size_t capacity)
    {
        size_t n = 0;
        if (src != nullptr)
        {
            // Stops at capacity - 1, so a 40-character name keeps 31 characters in a 32-byte
            // field; a null name becomes empty.
            while (n + 1 < capacity && src[n] != '\0')
                ++n;
            memcpy(dst, src, n);
        }
        dst[n] = '\0';
    }
}

StaticInstanceHolderBase::StaticInstanceHolderBase(MemLabelId label, uint32_t alignment, const char* areaName, const char* objectName,
                                                   StaticInstanceCreationMode mode, int order, size_t size, ConstructFunc construct, DestructFunc destruct)
    : m_Object(nullptr), m_Label(label), m_Alignment(alignment), m_Mode(mode), m_Size(size), m_Construct(construct), m_Destruct(destruct)
{
    CopyName(m_AreaName, areaName, kNameCapacity);
    CopyName(m_ObjectName, objectName, kNameCapacity);
    if (mode == kStaticInstanceCreatedAtConstruction)
        CreateIfNeeded();
    // The cleanup is registered in every mode, the initialisation only for the mode that needs the
    // pass.
    m_Registration = RegisterRuntimeInitializeAndCleanup::Register(
        mode == kStaticInstanceCreatedByInitializationPass ? &InitializeCallback : nullptr, &CleanupCallback, order, this);
}

StaticInstanceHolderBase::~StaticInstanceHolderBase()
{
    RegisterRuntimeInitializeAndCleanup::Unregister(m_Registration);
}

void* StaticInstanceHolderBase::CreateIfNeeded()
{
    if (m_Object != nullptr)
        return m_Object;
    void* memory = AllocateWithLabel(m_Size, m_Alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    // m_Object stays null here, so a later call tries the allocation again.
    if (memory == nullptr)
        return nullptr;
    m_Construct(memory);
    m_Object = memory;
    return m_Object;
}

void StaticInstanceHolderBase::Destroy()
{
    if (m_Object == nullptr)
        return;
    void* object = m_Object;
    // Cleared before the destructor runs, so a nested Destroy returns early instead of destroying
    // the object twice.
    m_Object = nullptr;
    m_Destruct(object);
    FreeWithLabel(object, m_Label);
}

void StaticInstanceHolderBase::InitializeCallback(void* holder)
{
    static_cast<StaticInstanceHolderBase*>(holder)->CreateIfNeeded();
}

void StaticInstanceHolderBase::CleanupCallback(void* holder)
{
    static_cast<StaticInstanceHolderBase*>(holder)->Destroy();
}
