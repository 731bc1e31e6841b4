// The connect client's configuring pass: the cached "config" is read and dispatched, a fresh one
// is downloaded with the common header as the request body and dispatched in its turn, and the
// "connect" key it carries is applied on the main thread; and, when the client starts running,
// the applied configuration is handed to the service handler.
//
// Threads: the handler reads files on its job thread (OnCloudFileRead, which dispatches the text
// to the key listeners there) and tells of finished downloads from its frame update on the main
// thread (OnCloudFileDownloaded). The steps that touch the state machine or the handler's download
// queue (SendConfigRequest, DownloadConfig, ApplyConnectConfig) run on the main thread.
#include <cstdint>
#include <map>

#include "Modules/CloudWebServices/CloudRestClient.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Modules/VeltoConnect/ConnectConfig.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

using VeltoEngine::CloudWebService::WebRequestRestHeaderMap;

namespace
{
    // The clients whose "connect" listener is registered. A step queued to the main thread runs
    // only while the registration it was queued under lasts: by then the client may have been
    // shut down, or destroyed and another made at its address. Beside the serial: the cached
    // configuration as the pass's first read found it, put back should the download fail after
    // writing over it.
    struct ConnectExchangeRecord
    {
        uint64_t serial = 0;
        core::string cachedConfig;
    };
    Mutex& ConnectExchangeLock()
    {
        static Mutex lock;
        return lock;
    }
    std::map<const BaseVeltoConnectClient*, ConnectExchangeRecord>& ConnectExchangeRegistrations()
    {
        static std::map<const BaseVeltoConnectClient*, ConnectExchangeRecord> registrations;
        return registrations;
    }
    uint64_t g_ConnectExchangeSerial = 0;

    uint64_t ConnectExchangeSerialOf(const BaseVeltoConnectClient* client)
    {
        Mutex::AutoLock lock(ConnectExchangeLock());
        auto found = ConnectExchangeRegistrations().find(client);
        return found != ConnectExchangeRegistrations().end() ? found->second.serial : 0;
    }

    void ConnectExchangeKeepCache(const BaseVeltoConnectClient* client, const core::string& text)
    {
        Mutex::AutoLock lock(ConnectExchangeLock());
        auto found = ConnectExchangeRegistrations().find(client);
        if (found != ConnectExchangeRegistrations().end())
            found->second.cachedConfig = text;
    }

    core::string ConnectExchangeCache(const BaseVeltoConnectClient* client)
    {
        Mutex::AutoLock lock(ConnectExchangeLock());
        auto found = ConnectExchangeRegistrations().find(client);
        return found != ConnectExchangeRegistrations().end() ? found->second.cachedConfig : core::string();
    }

    struct ConnectExchangeStep
    {
        BaseVeltoConnectClient* client;
        uint64_t serial;
        void (BaseVeltoConnectClient::*step)();
    };

    void ConnectExchangeRunStep(void* userData)
    {
        ConnectExchangeStep* queued = static_cast<ConnectExchangeStep*>(userData);
        const ConnectExchangeStep step = *queued;
        VELTO_DELETE(queued, kMemCloudService);
        if (step.serial != 0 && ConnectExchangeSerialOf(step.client) == step.serial)
            (step.client->*step.step)();
    }

    // Queues a step of the client to the main thread (from the job thread).
    void ConnectExchangeQueueStep(BaseVeltoConnectClient* client, void (BaseVeltoConnectClient::*step)())
    {
        BackgroundWorker* worker = GetBackgroundWorker();
        const uint64_t serial = ConnectExchangeSerialOf(client);
        if (worker == nullptr || serial == 0)
            return;
        ConnectExchangeStep* queued = VELTO_NEW(ConnectExchangeStep, kMemCloudService);
        queued->client = client;
        queued->serial = serial;
        queued->step = step;
        worker->QueueMainThreadCallback(&ConnectExchangeRunStep, queued);
    }

    // The "connect" key's listener (job thread): reads the key into the client's configuration.
    void ConnectConfigKeyListener(const void* userData, const core::string&, JSONRead& reader, bool)
    {
        BaseVeltoConnectClient* client = const_cast<BaseVeltoConnectClient*>(static_cast<const BaseVeltoConnectClient*>(userData));
        ReadConnectConfig(reader, client->m_ConnectConfig);
    }

    // A download that got neither a document nor "not modified" may have written an error body
    // (or half a document) over the cached file.
    bool ConnectConfigDownloadSucceeded(int32_t status)
    {
        return (status >= 200 && status < 300) || status == 304;
    }
}

void BaseVeltoConnectClient::RegisterConnectConfigListener()
{
    if (m_ConnectConfigListening || m_Registry == nullptr)
        return;
    if (!m_Registry->GetKeyCallbacks(kConnectConfigKey).Register(&ConnectConfigKeyListener, this))
        return;
    m_ConnectConfigListening = true;
    Mutex::AutoLock lock(ConnectExchangeLock());
    ConnectExchangeRegistrations()[this].serial = ++g_ConnectExchangeSerial;
}

void BaseVeltoConnectClient::UnregisterConnectConfigListener()
{
    {
        Mutex::AutoLock lock(ConnectExchangeLock());
        ConnectExchangeRegistrations().erase(this);
    }
    if (!m_ConnectConfigListening || m_Registry == nullptr)
        return;
    m_Registry->GetKeyCallbacks(kConnectConfigKey).Unregister(&ConnectConfigKeyListener, this);
    m_ConnectConfigListening = false;
}

void BaseVeltoConnectClient::OnCloudFileRead(const core::string& fileName, const core::string& content, bool success)
{
    if (fileName != kConnectConfigFileName)
        return;
    // Held for the whole read: unregistering (the client's shutdown, also on its way out) waits for
    // a read in progress, and a read that comes after finds the client unregistered.
    Mutex::AutoLock lock(ConnectExchangeLock());
    if (ConnectExchangeRegistrations().find(this) == ConnectExchangeRegistrations().end())
        return;
    if (GetState() == kConnectStateStopped || m_Registry == nullptr)
        return;
    // The values file is read here, on the job thread, like every file of the handler; values kept
    // in a preference wait for SendConfigRequest on the main thread, because the preferences are
    // the main thread's (scripts change them there).
    if (!m_ValuesLoaded && m_UseValuesFile)
        LoadPersistentValues();
    m_Registry->Dispatch(content, m_ServerResponded, success ? content.size() : 0, m_LastResponseCode);
    if (!m_FirstConfigReadDone)
    {
        ConnectExchangeKeepCache(this, success ? content : core::string());
        m_FirstConfigReadDone = true;
        ConnectExchangeQueueStep(this, &BaseVeltoConnectClient::SendConfigRequest);
        return;
    }
    // Paused while the pass was under way: the configuration is applied all the same, so that the
    // resumed client (whose Configure waits for this pass) can run instead of waiting for ever.
    const int32_t state = GetState();
    if (state == kConnectStateConfiguring || state == kConnectStatePaused)
        ConnectExchangeQueueStep(this, &BaseVeltoConnectClient::ApplyConnectConfig);
}

void BaseVeltoConnectClient::SendConfigRequest()
{
    if (!m_ValuesLoaded)
        LoadPersistentValues();
    if (m_Registry != nullptr)
        m_Registry->m_BeforeFetch.Invoke();
    JSONWrite writer;
    if (writer.BeginObject(m_DispatchConfig.commonKey.c_str()))
    {
        m_Header.Write(writer);
        writer.EndObject();
    }
    writer.OutputToString(m_ConfigRequestBody);
    m_ConfigRequestBody += "\n";
    // The handler's download queue belongs to the main thread (its frame update runs it), so the
    // download is asked for here rather than from the job thread.
    DownloadConfig();
}

void BaseVeltoConnectClient::DownloadConfig()
{
    if (m_Handler == nullptr)
        return;
    const core::string& url = !m_ConfigUrlOverride.empty() ? m_ConfigUrlOverride : m_ConnectConfig.configUrl;
    WebRequestRestHeaderMap headers;
    headers.Add("Accept", "*/*");
    headers.Add("Content-Type", "application/json");
    m_ServerResponded = false;
    m_LastResponseCode = -1;
    if (!m_Handler->DownloadFile(kConnectConfigFileName, url, headers, m_ConfigRequestBody))
    {
        // Nothing was sent: the pass goes on as after a download that found no server.
        OnCloudFileDownloaded(kConnectConfigFileName, core::string(), false, 0);
    }
}

void BaseVeltoConnectClient::OnCloudFileDownloaded(const core::string& fileName, const core::string& etag, bool, int32_t httpStatus)
{
    if (fileName != kConnectConfigFileName || GetState() == kConnectStateStopped || m_Handler == nullptr)
        return;
    if (!etag.empty() && m_Values != nullptr)
        m_Values->configEtag = etag;
    m_ServerResponded = httpStatus != 0;
    m_LastResponseCode = httpStatus;
    if (!ConnectConfigDownloadSucceeded(httpStatus))
    {
        const core::string cached = ConnectExchangeCache(this);
        if (!m_Handler->SaveFile(kConnectConfigFileName, cached.c_str(), cached.size()))
            ErrorString("The cached connect configuration could not be restored after a failed download.");
    }
    if (!m_Handler->ReadFileAsync(kConnectConfigFileName))
        ErrorString("The connect configuration could not be read.");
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

void BaseVeltoConnectClient::StartHandlerWithConfig()
{
    if (m_Handler == nullptr)
        return;
    const GroupingConfig& grouping = m_ConnectConfig.session.grouping;
    if (!m_Handler->StartEventHandler(m_Header.ToJson(), grouping.maxNumInQueue, grouping.maxTimeoutInSec))
        ErrorString("The connect client's event session could not be started.");

    VeltoEngine::CloudWebService::CloudServiceConfig& config = m_DispatchConfig;
    config.format1Url = !m_EventsUrlOverride.empty() ? m_EventsUrlOverride : m_ConnectConfig.eventsEndPoint;
    config.format2Url = !m_NewEventsUrlOverride.empty() ? m_NewEventsUrlOverride : m_ConnectConfig.eventsNewEndPoint;
    config.format = m_ProtocolMode != 0 ? 2 : 1;
    config.eventsPerPost = grouping.maxNumInGroup;
    config.retryDelays.resize(0);
    for (int32_t seconds : m_ConnectConfig.session.dispatchRetryInSec)
        config.retryDelays.push_back(uint32_t(seconds));
    config.sessionExpiry = grouping.archivedSessionExpiryTimeInSec;
    config.continuousRequestLimit = grouping.maxContinuousRequest;
    config.continuousRequestPause = grouping.maxContinuousRequestTimeoutInSec;

    WebRequestRestHeaderMap headers;
    if (m_Header.debugDevice)
        headers.Add("debug_device", "true");
    if (!m_Handler->StartEventDispatcher(config, headers))
        ErrorString("The connect client's event dispatcher could not be started.");
}
