#pragma once
// A global object created and destroyed through the runtime initialisation registry rather than as a
// plain static object, so that it lives in labelled memory between the start-up and shutdown passes.
//
//   static StaticInstanceHolder<MyTable> s_Table(kMemManager, 16, "Area", "Name",
//                                                kStaticInstanceCreatedByInitializationPass, 0);
//   s_Table.Get()->...
#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Memory/MemoryLabels.h"

enum StaticInstanceCreationMode
{
    kStaticInstanceCreatedAtConstruction = 0,      // created when the holder is constructed
    kStaticInstanceCreatedByInitializationPass = 1, // created by the initialisation pass
    kStaticInstanceCreatedOnFirstAccess = 2,       // created on first access
};

class StaticInstanceHolderBase
{
public:
    enum { kNameCapacity = 32 };

    void* GetObjectPointer() const { return m_Object; }
    MemLabelId GetLabel() const { return m_Label; }
    uint32_t GetAlignment() const { return m_Alignment; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }
    StaticInstanceCreationMode GetCreationMode() const { return m_Mode; }

protected:
    typedef void (*ConstructFunc)(void* memory);
    typedef void (*DestructFunc)(void* object);

    StaticInstanceHolderBase(MemLabelId label, uint32_t alignment, const char* areaName, const char* objectName,
                             StaticInstanceCreationMode mode, int order, size_t size, ConstructFunc construct, DestructFunc destruct);
    ~StaticInstanceHolderBase();
    StaticInstanceHolderBase(const StaticInstanceHolderBase&) = delete;
    StaticInstanceHolderBase& operator=(const StaticInstanceHolderBase&) = delete;

    // The object, created first when it does not exist yet.
    void* CreateIfNeeded();
    void Destroy();

    void* AccessObject()
    {
        if (m_Object == nullptr && m_Mode == kStaticInstanceCreatedOnFirstAccess)
            return CreateIfNeeded();
        return m_Object;
    }

private:
    static void InitializeCallback(void* holder);
    static void CleanupCallback(void* holder);

    void* m_Object;
    MemLabelId m_Label;
    uint32_t m_Alignment;
    char m_AreaName[kNameCapacity];
    char m_ObjectName[kNameCapacity];
    StaticInstanceCreationMode m_Mode;
    size_t m_Size;
    ConstructFunc m_Construct;
    DestructFunc m_Destruct;
    uint64_t m_Registration;
};

template<class T>
class StaticInstanceHolder : public StaticInstanceHolderBase
{
public:
    StaticInstanceHolder(MemLabelId label, uint32_t alignment, const char* areaName, const char* objectName,
                         StaticInstanceCreationMode mode, int order)
        : StaticInstanceHolderBase(label, alignment < alignof(T) ? (uint32_t)alignof(T) : alignment, areaName, objectName,
                                   mode, order, sizeof(T), &Construct, &Destruct)
    {
    }

    // The object: null before it is created (modes 0 and 1), created on first access in mode 2.
    T* Get() { return static_cast<T*>(AccessObject()); }
    // The object, created now when it does not exist yet (whatever the mode).
    T* GetOrCreate() { return static_cast<T*>(CreateIfNeeded()); }
    // Destroys the object now, as the cleanup pass does (nothing when there is none).
    void Destroy() { StaticInstanceHolderBase::Destroy(); }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }

private:
    static void Construct(void* memory) { new (memory) T(); }
    static void Destruct(void* object) { static_cast<T*>(object)->~T(); }
};
