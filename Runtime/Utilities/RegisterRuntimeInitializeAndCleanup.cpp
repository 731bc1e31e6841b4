#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommonString.h"
#include <cstdlib>

namespace
{
    // Handles are unique across every table of the process.
    uint64_t s_NextHandle = 1;

    // Constant-initialised: registrations made by static constructors of other units find it ready,
    // whatever order the units are initialised in, and it outlives every registration object.
    constinit RuntimeInitializeTable s_Table;
}

uint64_t RuntimeInitializeTable::Register(RuntimeInitializeCallback init, RuntimeInitializeCallback cleanup, int order, void* userData)
{
    if (m_Count >= kMaxLimit)
    {
        ErrorStringFormat("RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d",
                          (int)m_Count, (int)kMaxLimit);
        exit(-1);
    }
    Entry& e = m_Entries[m_Count++];
    e.order = order;
    e.userData = userData;
    e.init = init;
    e.cleanup = cleanup;
    e.handle = s_NextHandle++;
    e.ran = 0;
    return e.handle;
}

void RuntimeInitializeTable::Unregister(uint64_t handle)
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].handle != handle)
            continue;
        m_Entries[i] = m_Entries[m_Count - 1];
        m_Entries[m_Count - 1] = Entry();
        --m_Count;
        return;
    }
}

// Insertion sort: stable (equal orders keep their registration order), allocation-free, and quick on
// the nearly sorted table a second pass sees.
void RuntimeInitializeTable::SortByOrder()
{
    for (uint32_t i = 1; i < m_Count; ++i)
    {
        Entry e = m_Entries[i];
        uint32_t j = i;
        while (j > 0 && m_Entries[j - 1].order > e.order)
        {
            m_Entries[j] = m_Entries[j - 1];
            --j;
        }
        m_Entries[j] = e;
    }
}

void RuntimeInitializeTable::ExecuteInitializations()
{
    SortByOrder();
    // The count is read again after each call: entries an init function registers run later in this pass.
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        Entry& e = m_Entries[i];
        if (e.init == nullptr || e.ran)
            continue;
        // Marked before the call so that a nested pass started by the function does not run it twice.
        e.ran = 1;
        RuntimeInitializeCallback init = e.init;
        init(e.userData);
    }
}

void RuntimeInitializeTable::ExecuteCleanup()
{
    SortByOrder();
    for (uint32_t i = m_Count; i-- > 0;)
    {
        if (i >= m_Count)  // a cleanup unregistered entries
            continue;
        Entry& e = m_Entries[i];
        e.ran = 0;
        if (e.cleanup != nullptr)
        {
            RuntimeInitializeCallback cleanup = e.cleanup;
            cleanup(e.userData);
        }
    }
}

RuntimeInitializeTable& RegisterRuntimeInitializeAndCleanup::GetTable()
{
    return s_Table;
}

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(RuntimeInitializeCallback init, RuntimeInitializeCallback cleanup,
                                                                         int order, void* userData)
    : m_Handle(Register(init, cleanup, order, userData))
{
}

RegisterRuntimeInitializeAndCleanup::~RegisterRuntimeInitializeAndCleanup()
{
    Unregister(m_Handle);
}

uint64_t RegisterRuntimeInitializeAndCleanup::Register(RuntimeInitializeCallback init, RuntimeInitializeCallback cleanup, int order, void* userData)
{
    return s_Table.Register(init, cleanup, order, userData);
}

void RegisterRuntimeInitializeAndCleanup::Unregister(uint64_t handle)
{
    s_Table.Unregister(handle);
}

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations()
{
    s_Table.ExecuteInitializations();
}

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup()
{
    s_Table.ExecuteCleanup();
}

// Core tables every start-up needs. They are registered here, in the unit that runs the passes, so
// that they are always part of a program that runs them.
namespace
{
    void CreateCommonStrings(void*) { CreateCommonStringTable(); }
    void DestroyCommonStrings(void*) { DestroyCommonStringTable(); }

    // Before everything else: order -1.
    RegisterRuntimeInitializeAndCleanup s_CommonStringTableRegistration(&CreateCommonStrings, &DestroyCommonStrings, kRuntimeInitOrderSharedTables);
}
