#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"

bool CallbackArrayBase::RegisterEntry(AnyFunction function, const void* userData, bool hasUserData)
{
    if (m_Count >= kMaxCallback)
    {
        ErrorString("Callback registration failed. Increase kMaxCallback.");
        return false;
    }
    Entry& e = m_Entries[m_Count++];
    e.function = function;
    e.userData = userData;
    e.hasUserData = hasUserData ? 1 : 0;
    return true;
}

void CallbackArrayBase::UnregisterEntry(AnyFunction function, const void* userData)
{
    if (function == nullptr)
        return;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        Entry& e = m_Entries[i];
        if (e.function != function || e.userData != userData)
            continue;
        e = Entry();
        if (m_Invoking != nullptr)
        {
            m_CleanupNeeded = 1;
            return;
        }
        for (uint32_t j = i + 1; j < m_Count; ++j)
            m_Entries[j - 1] = m_Entries[j];
        m_Entries[--m_Count] = Entry();
        return;
    }
}

bool CallbackArrayBase::ContainsEntry(AnyFunction function, const void* userData) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Entries[i].function == function && m_Entries[i].userData == userData)
            return true;
    return false;
}

void CallbackArrayBase::EndInvoke(bool outermost)
{
    if (!outermost)
        return;
    if (m_CleanupNeeded)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].function != nullptr)
                m_Entries[kept++] = m_Entries[i];
        for (uint32_t i = kept; i < m_Count; ++i)
            m_Entries[i] = Entry();
        m_Count = kept;
        m_CleanupNeeded = 0;
    }
    m_Invoking = nullptr;
}
