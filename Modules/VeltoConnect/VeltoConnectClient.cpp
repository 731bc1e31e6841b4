/*
 * Drives the analytics connection through a state machine: session changes come in as requests,
 * RequestState picks the state to enter, and that state configures, starts, pauses or stops the
 * cloud service handler. Events become JSON records and go straight to the handler while the
 * client runs or when forced; the rest wait in a bounded list until StartRunning sends them. The
 * base class holds the states, the list and the timing, and the derived class supplies the
 * handler, device data and engine hooks. The module functions own the single client, made after
 * the connect service and deleted before it.
 */
#include "Modules/VeltoConnect/VeltoConnectClient.h"

#include <cstdio>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/VeltoConnect/ConnectEvents.h"
#include "Modules/VeltoConnect/VeltoConnectService.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Runtime/Export/System/SystemInfoCalls.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/ApplicationInfo.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/GUID.h"

using VeltoEngine::CloudWebService::CloudServiceEvent;
using VeltoEngine::CloudWebService::QueuedEvent;

const char* const kConnectEngineVersion = "2018.1.4f1";
const char* const kConnectPlatformName = "rAziduZarezo";

namespace
{
    VeltoConnectClient* s_ConnectClient = nullptr;

    // "EarlyUpdate/VeltoConnectClientUpdate" in the default loop.
    const int kConnectClientUpdateStep = 8;
    const int32_t kConnectDefaultAppRunningInterval = 3600;

    // One warning per process when the pending list first overflows.
    std::atomic<bool> s_ConnectPendingOverflowWarned(false);

    core::string ConnectGUIDText(const GUID& guid)
    {
        char text[kGUIDStringLength + 1];
        GUIDToString(guid, text);
        return core::string(text);
    }

    void ConnectOnSessionStateChanged(const void* userData, int state, uint64_t sessionId, uint64_t)
    {
        static_cast<VeltoConnectClient*>(const_cast<void*>(userData))->OnSessionStateChanged(state, sessionId);
    }
}

// ---- BaseVeltoConnectClient ----

BaseVeltoConnectClient::BaseVeltoConnectClient()
    : m_State(kConnectStateNone), m_ProtocolMode(0), m_EventVersion(1), m_ServiceName("analytics"), m_LastResponseCode(-1),
      m_ServerResponded(false), m_ValuesLoaded(false), m_AppRunningLast(0), m_AppRunningIndex(0),
      m_AppRunningInterval(kConnectDefaultAppRunningInterval), m_AppRunningEnabled(false), m_SessionChanged(false),
      m_UseValuesFile(false), m_ConfigApplied(false), m_FirstConfigReadDone(false), m_ConnectEnabled(true), m_InTransition(false),
      m_Handler(nullptr), m_InitMode(0), m_Registry(new ConnectConfigRegistry()), m_ConnectConfigListening(false), m_Values(nullptr)
{
}

// Releases what is still held. A handler is left here only if Shutdown did not run through; its
// listener is cleared only while it is this client, so that one set by other code stays.
BaseVeltoConnectClient::~BaseVeltoConnectClient()
{
    DropPendingEvents();
    if (m_Handler != nullptr)
    {
        if (m_Handler->GetListener() == this)
            m_Handler->SetListener(nullptr);
        m_Handler->Release();
        m_Handler = nullptr;
    }
    m_Registry->Release();
}

// Stores the state whatever it was before. A failed weak exchange reloads current, and the loop
// repeats until the store succeeds.
void BaseVeltoConnectClient::SetState(int32_t state)
{
    int32_t current = m_State.load(std::memory_order_acquire);
    while (!m_State.compare_exchange_weak(current, state, std::memory_order_acq_rel))
    {
    }
}

// Decides what a request leads to and enters that state; true means that some state was entered,
// not always the requested one. A client in kConnectStateInitializing that is asked for
// kConnectStateRunning enters kConnectStateConfiguring and returns true. A request for the current
// state, or one that the switch refuses, returns false and changes nothing.
bool BaseVeltoConnectClient::RequestState(int32_t requested)
{
    // A request made from inside EnterState is refused, so one transition is finished before the
    // next begins.
    if (m_InTransition)
        return false;
    m_InTransition = true;
    const int32_t current = GetState();
    int32_t actual = requested;
    bool accepted = true;
    if (requested == current)
        accepted = false;
    else
    {
        switch (current)
        {
            case kConnectStateNone:
            case kConnectStateStopped:
                accepted = requested == kConnectStateInitializing;
                break;
            case kConnectStateInitializing:
                if (requested == kConnectStatePaused)
                    accepted = false;
                else if (requested == kConnectStateRunning)
                    actual = kConnectStateConfiguring;
                break;
            case kConnectStateConfiguring:
                if (requested == kConnectStateRunning && !m_ConnectEnabled)
                    actual = kConnectStatePaused;
                break;
            case kConnectStatePaused:
                // Going straight back to running needs an applied config and an unchanged session.
                // If either is missing, the configuring state comes first.
                if (requested == kConnectStateRunning && !(m_ConfigApplied && !m_SessionChanged))
                    actual = kConnectStateConfiguring;
                break;
            default:
                break;
        }
    }
    bool result = false;
    if (accepted && actual >= kConnectStateInitializing && actual <= kConnectStateStopped)
    {
        EnterState(actual);
        result = true;
    }
    m_InTransition = false;
    return result;
}

void BaseVeltoConnectClient::EnterState(int32_t state)
{
    switch (state)
    {
        case kConnectStateInitializing: Initialize(); break;
        case kConnectStateConfiguring: Configure(); break;
        case kConnectStateRunning: StartRunning(); break;
        case kConnectStatePaused: Pause(); break;
        case kConnectStateStopped: Stop(); break;
        default: break;
    }
}

// Unlike a plain request for the stopped state, this also gives up the handler. It does nothing
// during a transition, which may still be using m_Handler. If the client is already stopped the
// request is refused, but the handler is released all the same. A later session can start over,
// since Initialize fetches a handler when m_Handler is null.
bool BaseVeltoConnectClient::Shutdown()
{
    if (GetState() == kConnectStateNone || m_Handler == nullptr || m_InTransition)
        return false;
    (void)RequestState(kConnectStateStopped);
    UnregisterConnectConfigListener();
    if (m_Handler->GetListener() == this)
        m_Handler->SetListener(nullptr);
    m_Handler->Release();
    m_Handler = nullptr;
    return true;
}

void BaseVeltoConnectClient::Initialize()
{
    SetState(kConnectStateInitializing);
    m_ConfigApplied = false;

    m_Header.appId = m_AppId;
    char sdkVersion[64];
    std::snprintf(sdkVersion, sizeof(sdkVersion), "u%s", kConnectEngineVersion);
    m_Header.sdkVersion = sdkVersion;
    m_Header.platform = kConnectPlatformName;
    m_Header.platformId = kConnectRuntimePlatform;
    m_Header.localProjectId = m_LocalProjectId;
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    m_Header.debugDevice = buildSettings != nullptr && buildSettings->IsDebugBuild();
    // A fresh service record: the id always comes from the stored preference.
    m_Header.userId = VeltoConnectService().GetCloudUserId();
    m_Header.serviceDisabled = !IsServiceEnabled();

    m_UseValuesFile = !GetPersistentDataPath().empty();

    // The handler survives a stop that was only requested as a state, so it is fetched once. The
    // added reference is given back in Shutdown or in the destructor.
    if (m_Handler == nullptr)
    {
        m_Handler = CreateCloudServiceHandler();
        if (m_Handler != nullptr)
            m_Handler->AddRef();
    }
    RegisterConnectConfigListener();
    if (m_Handler != nullptr)
    {
        (void)m_Handler->Start(m_AppId, uint32_t(m_InitMode));
        m_Handler->SetListener(this);
    }
}

void BaseVeltoConnectClient::Configure()
{
    // Read before SetState overwrites it, because the test below has to know whether this is a
    // resume.
    const int32_t previous = GetState();
    SetState(kConnectStateConfiguring);
    // Paused in the middle of a configuring pass: that pass goes on.
    if (previous == kConnectStatePaused && !m_ConfigApplied)
        return;
    m_ConfigApplied = false;
    m_FirstConfigReadDone = false;
    m_ServerResponded = false;
    m_LastResponseCode = -1;
    m_Registry->ResetHash();
    if (m_Handler != nullptr)
        (void)m_Handler->ReadFileAsync("config");
}

// Queues in a set order: the app start event of a new session, the install event if none is
// recorded yet, then the events that waited in m_Pending. m_SessionChanged is read along the way
// and so is cleared last.
void BaseVeltoConnectClient::StartRunning()
{
    SetState(kConnectStateRunning);
    if (m_SessionChanged && m_Handler != nullptr)
        m_Handler->ResetDispatcherRetry();
    StartHandlerWithConfig();

    const bool installedBefore = m_Values != nullptr && m_Values->appInstalled;
    if (m_SessionChanged)
    {
        VeltoEngine::Connect::AppStartEvent start;
        QueueEventNow(start);
        if (!installedBefore)
        {
            VeltoEngine::Connect::AppInstallEvent install(kConnectEngineVersion, ApplicationInfo().GetVersion());
            QueueEvent(install, true);
            if (m_Values != nullptr)
                m_Values->appInstalled = true;
        }
    }
    UpdateDeviceInfo(installedBefore);
    SavePersistentValues();

    {
        Mutex::AutoLock lock(m_PendingLock);
        while (!m_Pending.empty())
        {
            QueuedEvent* event = m_Pending.front();
            m_Pending.pop_front();
            if (m_Handler != nullptr)
                (void)SendToHandler(event);
            event->Release();
        }
    }
    m_SessionChanged = false;
}

void BaseVeltoConnectClient::SaveSessionValues()
{
    SendAppRunning();
    SavePersistentValues();
}

void BaseVeltoConnectClient::Pause()
{
    // Must come before the state changes. The app running event is queued without force, so in the
    // paused state it would wait in m_Pending instead of being sent and flushed below.
    SaveSessionValues();
    SetState(kConnectStatePaused);
    if (m_Handler != nullptr)
    {
        (void)m_Handler->FlushEvents();
        (void)m_Handler->PauseEventHandler(true);
    }
}

// The stop event is forced, as the client may not be running, and is flushed before the handler's
// event handling and dispatcher are stopped.
void BaseVeltoConnectClient::Stop()
{
    if (GetState() == kConnectStateRunning)
        SaveSessionValues();
    VeltoEngine::Connect::AppStopEvent stop;
    QueueEvent(stop, true);
    if (m_Handler != nullptr)
        (void)m_Handler->FlushEvents();
    SetState(kConnectStateStopped);
    if (m_Handler != nullptr)
    {
        (void)m_Handler->StopEventHandler();
        (void)m_Handler->StopEventDispatcher();
    }
}

void BaseVeltoConnectClient::UpdateDeviceInfo(bool)
{
}

void BaseVeltoConnectClient::QueueEvent(CloudServiceEvent& event, bool force)
{
    QueueServiceEvent(event, m_ServiceName, m_EventVersion, force);
}

void BaseVeltoConnectClient::QueueEventNow(CloudServiceEvent& event)
{
    QueueEvent(event, true);
}

void BaseVeltoConnectClient::QueueServiceEvent(CloudServiceEvent& event, const char* serviceName, int32_t version, bool force)
{
    // Stamped here and not at sending time, so an event that waits in the list keeps the moment it
    // was queued.
    event.timestamp = VeltoEngine::CloudWebService::GetCloudTimeSince1970Milliseconds();
    uint32_t type;
    // VeltoConnectClient has protocol mode 0 and event version 1: they differ and the version is
    // not 0, so its events get kQueuedEventTypeLines.
    if (version == m_ProtocolMode)
        type = VeltoEngine::CloudWebService::kQueuedEventTypeConfigured;
    else
        type = version != 0 ? VeltoEngine::CloudWebService::kQueuedEventTypeLines : VeltoEngine::CloudWebService::kQueuedEventTypeConfiguredToo;
    QueuedEvent* record = QueuedEvent::Create(VeltoEngine::CloudWebService::ToJson(event, uint32_t(version), serviceName), uint32_t(event.queueFlags), type);
    if (record == nullptr)
        return;
    (void)PostQueuedEvent(record, force);
}

// Takes over the caller's reference: it is released after a direct send or kept by the list. Null
// gives false. A direct send returns the handler's answer; an event put in the list returns true,
// even if an older one had to go for it.
bool BaseVeltoConnectClient::PostQueuedEvent(QueuedEvent* event, bool force)
{
    if (event == nullptr)
        return false;
    if (m_Handler != nullptr && (force || GetState() == kConnectStateRunning))
    {
        bool queued = SendToHandler(event);
        event->Release();
        return queued;
    }
    QueuedEvent* dropped = nullptr;
    {
        Mutex::AutoLock lock(m_PendingLock);
        // Bounded: a game whose client never runs (no connect settings) must not grow for ever.
        if (m_Pending.size() >= kMaxPendingEvents)
        {
            // The oldest event leaves before the new one is added, so the size does not pass
            // kMaxPendingEvents. It is released only after the lock is given up.
            dropped = m_Pending.front();
            m_Pending.pop_front();
        }
        m_Pending.push_back(event);
    }
    if (dropped != nullptr)
    {
        dropped->Release();
        if (!s_ConnectPendingOverflowWarned.exchange(true))
            WarningStringFormat("Connect client: more than %u events are waiting for the client to run; the oldest are dropped.",
                                unsigned(kMaxPendingEvents));
    }
    return true;
}

bool BaseVeltoConnectClient::SendToHandler(QueuedEvent* event)
{
    return m_Handler->QueueEvent(event);
}

void BaseVeltoConnectClient::DropPendingEvents()
{
    std::deque<QueuedEvent*> pending;
    {
        Mutex::AutoLock lock(m_PendingLock);
        pending.swap(m_Pending);
    }
    for (QueuedEvent* event : pending)
        event->Release();
}

size_t BaseVeltoConnectClient::GetPendingCount() const
{
    Mutex::AutoLock lock(m_PendingLock);
    return m_Pending.size();
}

// Maps session states to requests: 2 pauses, 0 shuts down, 1 and 3 lead to running, and others
// only store the session id. State 3 with an unchanged session just asks to run again; in the
// remaining cases an accepted request also asks for the advertising id.
void BaseVeltoConnectClient::OnSessionStateChanged(int32_t sessionState, uint64_t sessionId)
{
    // Compared first and stored second; the other way round no session would ever count as new.
    m_SessionChanged = sessionId != m_Header.sessionId;
    m_Header.sessionId = sessionId;
    if (sessionState == 2)
    {
        (void)RequestState(kConnectStatePaused);
        return;
    }
    if (sessionState == 0)
    {
        (void)Shutdown();
        return;
    }
    if (sessionState != 1 && sessionState != 3)
        return;
    const int32_t state = GetState();
    if ((state == kConnectStateNone || state == kConnectStateStopped) && !InitializeFromSettings())
        return;
    if (sessionState == 3 && !m_SessionChanged)
    {
        (void)RequestState(kConnectStateRunning);
        return;
    }
    if (RequestState(kConnectStateRunning))
        RequestAdvertisingId();
}

// Takes identity and test URLs from the settings and ends in SetIdentity, which requests the
// initializing state. Returns false, with the client left as it was, if there are no connect
// settings, or if test mode is off and the player is not interactive.
bool BaseVeltoConnectClient::InitializeFromSettings()
{
    VeltoConnectSettings* settings = GetVeltoConnectSettings();
    if (settings == nullptr)
        return false;
    core::string configUrl, eventsUrl;
    int32_t initMode = 0;
    if (settings->m_TestMode)
    {
        configUrl = settings->m_TestConfigUrl;
        eventsUrl = settings->m_TestEventUrl;
        // Only 0 to 2 are accepted; a stored 3 or -7 leaves the mode at 0.
        if (settings->m_TestInitMode >= 0 && settings->m_TestInitMode <= 2)
            initMode = settings->m_TestInitMode;
    }
    else if (!IsInteractive())
        return false;
    if (!configUrl.empty())
        m_ConfigUrlOverride = configUrl;
    if (!eventsUrl.empty())
    {
        m_EventsUrlOverride = eventsUrl;
        m_NewEventsUrlOverride = eventsUrl;
    }
    core::string projectId, guidText;
    if (PlayerSettings* player = GetPlayerSettingsPtr())
    {
        projectId = player->GetCloudProjectId();
        guidText = ConnectGUIDText(player->GetProductGUID());
    }
    else
        guidText = ConnectGUIDText(GUID{{0, 0, 0, 0}});
    SetIdentity(projectId, guidText, initMode);
    return true;
}

// Without a project id the app id is "local." plus the GUID text. The fields are set before the
// request, since Initialize copies them into the header.
void BaseVeltoConnectClient::SetIdentity(const core::string& projectId, const core::string& guidText, int32_t initMode)
{
    if (projectId.empty())
    {
        char appId[128];
        std::snprintf(appId, sizeof(appId), "local.%s", guidText.c_str());
        m_AppId = appId;
    }
    else
        m_AppId = projectId;
    m_LocalProjectId = guidText;
    m_InitMode = initMode;
    (void)RequestState(kConnectStateInitializing);
}

void BaseVeltoConnectClient::Update()
{
    if (m_AppRunningEnabled && GetState() == kConnectStateRunning)
        AppRunningTick(uint32_t(VeltoEngine::CloudWebService::GetCloudTimeSinceStartup()));
}

// Sends an app running event when the interval has passed. With intervals of 60 and 300 and the
// index at 0, the first event moves the index to 1 and the next wait is 300 seconds; after that
// the last entry is used again and again.
void BaseVeltoConnectClient::AppRunningTick(uint32_t nowSeconds)
{
    if (m_AppRunningLast == 0)
    {
        m_AppRunningLast = nowSeconds;
        return;
    }
    // Signed 64-bit values turn a clock that reads less than the last time into a negative
    // difference, not a huge unsigned one that would send at once.
    if (int64_t(nowSeconds) - int64_t(m_AppRunningLast) < int64_t(m_AppRunningInterval))
        return;
    const dynamic_array<int32_t>& intervals = m_ConnectConfig.appRunningTimeoutInSec;
    if (m_AppRunningIndex + 1 < intervals.size())
        ++m_AppRunningIndex;
    m_AppRunningInterval = intervals.empty() ? kConnectDefaultAppRunningInterval : intervals[m_AppRunningIndex];
    m_AppRunningLast = nowSeconds;
    SendAppRunning();
}

// ---- VeltoConnectClient ----

VeltoConnectClient::VeltoConnectClient() : m_RemoteSettings(nullptr), m_Registered(false), m_ServiceEnableCount(1)
{
    m_Values = &m_PersistentValues;
    m_ServiceName = "analytics";
    m_ProtocolMode = 0;
    m_EventVersion = 1;
}

// Shutdown runs here and not in the base destructor, because by then virtual calls no longer reach
// this class.
VeltoConnectClient::~VeltoConnectClient()
{
    UnsubscribeFromEngineEvents();
    (void)Shutdown();
}

// With the count at 0 events are discarded, forced ones too; they are not put in the waiting list.
void VeltoConnectClient::QueueEvent(CloudServiceEvent& event, bool force)
{
    if (m_ServiceEnableCount == 0)
        return;
    BaseVeltoConnectClient::QueueEvent(event, force);
}

CloudServiceHandler* VeltoConnectClient::CreateCloudServiceHandler()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr();
    return manager != nullptr ? manager->GetCloudServiceHandler(kCloudServiceAnalytics) : nullptr;
}

void VeltoConnectClient::Initialize()
{
    const char* deviceId = systeminfo::GetDeviceUniqueIdentifier();
    m_Header.deviceId = deviceId != nullptr ? deviceId : "";
    if (BuildSettings* buildSettings = GetBuildSettingsPtr())
        m_Header.buildGuid = ConnectGUIDText(buildSettings->GetBuildGUID());
    BaseVeltoConnectClient::Initialize();
}

// The elapsed time is divided by 1000 and the remainder is cut off: 5999 gives 5. Without a
// service it is 0.
void VeltoConnectClient::SendAppRunning()
{
    VeltoConnectService* service = GetVeltoConnectServicePtr();
    const uint64_t elapsed = service != nullptr ? service->GetSessionElapsedTime() : 0;
    VeltoEngine::Connect::AppRunningEvent event(uint32_t(elapsed / 1000));
    QueueEvent(event, false);
}

void VeltoConnectClient::OnAdsIdRetrieved(const core::string& identifier, bool trackingEnabled, const core::string& errorText)
{
    OnAdvertisingId(identifier, trackingEnabled, errorText);
}

void VeltoConnectClient::RequestAdvertisingId()
{
    VeltoConnectSettings* settings = GetVeltoConnectSettings();
    const bool wanted = (settings != nullptr && settings->m_VeltoAdsSettings.IsEnabled()) || kConnectRuntimePlatform == 11;
    if (!wanted || !IsInteractive())
        return;
    if (AdsIdHandler* handler = GetAdsIdHandler())
        handler->RequestAdsId(this);
}

// The count starts at 1, so one call with false turns event queueing off and one with true turns
// it back on. It stops at 0, so further calls with false are not remembered.
void VeltoConnectClient::ChangeServiceEnableCount(bool up)
{
    if (up)
        ++m_ServiceEnableCount;
    else if (m_ServiceEnableCount > 0)
        --m_ServiceEnableCount;
}

const char* VeltoConnectClient::GetDeviceIdForReports() const
{
    return systeminfo::GetDeviceUniqueIdentifier();
}

void VeltoConnectClient::SubscribeToEngineEvents()
{
    if (m_Registered)
        return;
    m_Registered = true;
    (void)GetGlobalCallbacks().onAnalyticsSessionStateChanged.Register(&ConnectOnSessionStateChanged, this);
    GetPlayerLoopCallbacks().steps[kConnectClientUpdateStep] = &VeltoConnectClientUpdateStep;
}

// Called by the module cleanup and again by the destructor; m_Registered turns the second call
// into a no-op.
void VeltoConnectClient::UnsubscribeFromEngineEvents()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Unregister(&ConnectOnSessionStateChanged, this);
    if (GetPlayerLoopCallbacks().steps[kConnectClientUpdateStep] == &VeltoConnectClientUpdateStep)
        GetPlayerLoopCallbacks().steps[kConnectClientUpdateStep] = nullptr;
}

VeltoConnectClient* GetVeltoConnectClientPtr()
{
    return s_ConnectClient;
}

void VeltoConnectModuleInitialize()
{
    CreateVeltoConnectService();
    if (s_ConnectClient == nullptr)
    {
        s_ConnectClient = new VeltoConnectClient();
        s_ConnectClient->SubscribeToEngineEvents();
    }
}

// Undoes the initialization in reverse. The client goes first, because its shutdown may still
// queue an app running event that asks the connect service for the session time.
void VeltoConnectModuleCleanup()
{
    if (s_ConnectClient != nullptr)
    {
        s_ConnectClient->UnsubscribeFromEngineEvents();
        delete s_ConnectClient;
        s_ConnectClient = nullptr;
    }
    DestroyVeltoConnectService();
}

void VeltoConnectClientUpdateStep()
{
    if (s_ConnectClient != nullptr)
        s_ConnectClient->Update();
}
