#include "Modules/VeltoConnect/ConnectConfig.h"

SessionConfig::SessionConfig()
{
    for (int32_t seconds : {1, 2, 30, 60, 120, 300})
        dispatchRetryInSec.push_back(seconds);
}

ConnectConfig::ConnectConfig()
{
    for (int32_t seconds : {60, 120, 120, 300, 600, 900})
        appRunningTimeoutInSec.push_back(seconds);
}

ConnectConfigRegistry::ConnectConfigRegistry() : m_LastHash{0, 0}, m_RefCount(1)
{
}

ConnectConfigRegistry::~ConnectConfigRegistry()
{
    for (auto& entry : m_KeyCallbacks)
        delete entry.second;
}

void ConnectConfigRegistry::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

ConnectConfigRegistry::KeyCallbacks& ConnectConfigRegistry::GetKeyCallbacks(const core::string& key)
{
    KeyCallbacks*& callbacks = m_KeyCallbacks[key];
    if (callbacks == nullptr)
        callbacks = new KeyCallbacks();
    return *callbacks;
}

void ConnectConfigRegistry::Dispatch(const core::string&, bool serverResponded, size_t, int32_t responseCode)
{
    m_UpdateCompleted.Invoke(serverResponded, false, responseCode);
}
