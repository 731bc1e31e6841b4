#include "Modules/VeltoConnect/VeltoConnectClient.h"

// Starter bodies of the configuration exchange: with no exchange yet, the first cached read
// applies the defaults so that the client reaches its running state.
void BaseVeltoConnectClient::OnCloudFileDownloaded(const core::string&, const core::string&, bool, int32_t)
{
}

void BaseVeltoConnectClient::OnCloudFileRead(const core::string&, const core::string&, bool)
{
}

void BaseVeltoConnectClient::SendConfigRequest()
{
}

void BaseVeltoConnectClient::DownloadConfig()
{
}

void BaseVeltoConnectClient::ApplyConnectConfig()
{
    m_ConnectEnabled = m_ConnectConfig.enabled;
    if (!m_ConnectEnabled)
        DropPendingEvents();
    if (m_ConnectConfig.protocolVersion >= 0)
        m_EventVersion = m_ConnectConfig.protocolVersion;
    m_AppRunningIndex = 0;
    m_AppRunningInterval = m_ConnectConfig.appRunningTimeoutInSec.empty() ? 3600 : m_ConnectConfig.appRunningTimeoutInSec[0];
    m_ConfigApplied = true;
    if (GetState() == kConnectStateConfiguring)
        (void)RequestState(kConnectStateRunning);
}

void BaseVeltoConnectClient::RegisterConnectConfigListener()
{
    m_ConnectConfigListening = true;
}

void BaseVeltoConnectClient::UnregisterConnectConfigListener()
{
    m_ConnectConfigListening = false;
}

void BaseVeltoConnectClient::StartHandlerWithConfig()
{
}
