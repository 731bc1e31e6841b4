#pragma once
// The connect client: the one client of the analytics service for the whole process. It owns the
// application's identity and the common header, a six-state life cycle driven by the analytics
// session, the configuring pass of the remote configuration, and the road by which every
// analytics, connect and performance event reaches the cloud event queue of the analytics
// service's handler.
//
// States: 0 none, 1 initializing (Initialize), 2 configuring (Configure), 3 running
// (StartRunning), 4 paused (Pause), 5 stopped (Stop). RequestState decides every change; an entry
// operation runs on acceptance, on the main thread. Events queued while the client is not running
// wait in a pending list (at most kMaxPendingEvents, oldest dropped first) and reach the handler
// at the next StartRunning.
//
// The files of this class: VeltoConnectClient.cpp (life cycle, queueing, app-running timer, module
// instance), ConnectConfig*.cpp (the configuration exchange and applying "connect"),
// ConnectValues.cpp (persistent values) and DeviceInfoEvent.cpp (device information, advertising
// id).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "Modules/CloudWebServices/CloudDataDispatcher.h"
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/VeltoConnect/ConnectConfig.h"
#include "Modules/VeltoConnect/ConnectHeader.h"
#include "Modules/VeltoConnect/ConnectValues.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/AdsIdHandler.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    class CloudServiceEvent;
}
}

class RemoteSettingsStore;

enum ConnectClientState : int32_t
{
    kConnectStateNone = 0,
    kConnectStateInitializing = 1,
    kConnectStateConfiguring = 2,
    kConnectStateRunning = 3,
    kConnectStatePaused = 4,
    kConnectStateStopped = 5,
};

// The engine version the client reports ("velto_ver", "sdk_ver" after "u").
extern const char* const kConnectEngineVersion;    // "2018.1.4f1"
extern const char* const kConnectPlatformName;     // "rAziduZarezo"
const uint32_t kConnectRuntimePlatform = 8;

// The last seen device facts of the device-information check.
struct ConnectDeviceCache
{
    core::string osVersion;
    core::string appVersion;
    core::string engineVersion;
    bool rooted = false;
    bool debugBuild = false;
};

class BaseVeltoConnectClient : public ICloudServiceHandlerListener
{
public:
    // The pending list's bound: beyond it the oldest event is dropped (one warning per process).
    static constexpr size_t kMaxPendingEvents = 10000;

    BaseVeltoConnectClient();
    ~BaseVeltoConnectClient() override;
    BaseVeltoConnectClient(const BaseVeltoConnectClient&) = delete;
    BaseVeltoConnectClient& operator=(const BaseVeltoConnectClient&) = delete;

    // The handler's listener calls (job thread): the configuration exchange.
    void OnCloudFileDownloaded(const core::string& fileName, const core::string& etag, bool changed, int32_t httpStatus) override;
    void OnCloudFileRead(const core::string& fileName, const core::string& content, bool success) override;

    // False when refused, or when a change is already in progress (a request from inside an entry
    // operation).
    bool RequestState(int32_t requested);
    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }

    // When the state is not 0, a handler exists and no change is in progress: stops (state 5),
    // unregisters the "connect" listener and releases the handler. False otherwise.
    virtual bool Shutdown();
    // Hands the record (one reference, taken over) to the handler when forced or running;
    // otherwise keeps it pending. The handler's result, or true when kept.
    virtual bool PostQueuedEvent(VeltoEngine::CloudWebService::QueuedEvent* event, bool force);
    // QueueServiceEvent under the client's service name and event version.
    virtual void QueueEvent(VeltoEngine::CloudWebService::CloudServiceEvent& event, bool force);
    virtual CloudServiceHandler* CreateCloudServiceHandler() = 0;
    virtual bool IsServiceEnabled() const = 0;
    virtual void Initialize();
    virtual void Configure();
    virtual void StartRunning();
    virtual void SaveSessionValues();
    virtual void Pause();
    virtual void Stop();
    virtual void SendAppRunning() = 0;
    // QueueEvent with force.
    virtual void QueueEventNow(VeltoEngine::CloudWebService::CloudServiceEvent& event);

    // Stamps "ts", writes the event's line under the service name and version and posts it.
    void QueueServiceEvent(VeltoEngine::CloudWebService::CloudServiceEvent& event, const char* serviceName, int32_t version, bool force);

    // The analytics session's notification (state 0 stopped, 1 started, 2 paused, 3 resumed).
    void OnSessionStateChanged(int32_t sessionState, uint64_t sessionId);
    // Reads the connect settings; false without them, or in a non-interactive process without test
    // mode. On success requests state 1.
    bool InitializeFromSettings();
    void SetIdentity(const core::string& projectId, const core::string& guidText, int32_t initMode);
    // The frame step: the app-running timer while running.
    void Update();
    void AppRunningTick(uint32_t nowSeconds);
    void SetAppRunningEnabled() { m_AppRunningEnabled = true; }

    // Configuration exchange (ConnectConfig*.cpp).
    void SendConfigRequest();
    void DownloadConfig();
    void ApplyConnectConfig();
    void RegisterConnectConfigListener();
    void UnregisterConnectConfigListener();
    // StartRunning's hand-over: the session header to the event queue and the dispatcher settings
    // and request headers to the dispatcher.
    void StartHandlerWithConfig();

    // Persistent values (ConnectValues.cpp): the "values" file of the handler, or the preference
    // "velto.analytics_values".
    void SavePersistentValues();
    void LoadPersistentValues();

    // Asks for the advertising identifier (the concrete client).
    virtual void RequestAdvertisingId() {}
    // The device-information check of StartRunning (DeviceInfoEvent.cpp for the concrete client).
    virtual void UpdateDeviceInfo(bool installedBefore);

    // Drops every pending event (a disabled "connect" configuration).
    void DropPendingEvents();
    size_t GetPendingCount() const;

    CloudServiceHandler* GetHandler() const { return m_Handler; }
    ConnectConfigRegistry* GetRegistry() const { return m_Registry; }
    const ConnectConfig& GetConnectConfig() const { return m_ConnectConfig; }
    VeltoEngine::Connect::CommonHeader& GetHeader() { return m_Header; }
    const core::string& GetAppId() const { return m_AppId; }
    const char* GetServiceName() const { return m_ServiceName; }
    int32_t GetEventVersion() const { return m_EventVersion; }
    int32_t GetProtocolMode() const { return m_ProtocolMode; }
    bool IsConfigApplied() const { return m_ConfigApplied; }

    // The fields (the configuration, values and device files use them too).
    std::atomic<int32_t> m_State;
    int32_t m_ProtocolMode;
    int32_t m_EventVersion;
    const char* m_ServiceName;
    core::string m_AppId;
    core::string m_LocalProjectId;
    int32_t m_LastResponseCode;
    bool m_ServerResponded;
    bool m_ValuesLoaded;
    uint32_t m_AppRunningLast;
    uint32_t m_AppRunningIndex;
    int32_t m_AppRunningInterval;
    bool m_AppRunningEnabled;
    bool m_SessionChanged;
    bool m_UseValuesFile;
    bool m_ConfigApplied;
    bool m_FirstConfigReadDone;
    bool m_ConnectEnabled;
    bool m_InTransition;
    core::string m_ConfigUrlOverride;
    core::string m_EventsUrlOverride;
    core::string m_NewEventsUrlOverride;
    core::string m_ConfigRequestBody;
    VeltoEngine::CloudWebService::CloudServiceConfig m_DispatchConfig;
    CloudServiceHandler* m_Handler;
    mutable Mutex m_PendingLock;
    std::deque<VeltoEngine::CloudWebService::QueuedEvent*> m_Pending;  // oldest first
    int32_t m_InitMode;
    ConnectDeviceCache m_DeviceCache;
    VeltoEngine::Connect::CommonHeader m_Header;
    ConnectConfigRegistry* m_Registry;
    ConnectConfig m_ConnectConfig;
    bool m_ConnectConfigListening;
    VeltoEngine::Connect::BasePersistentValues* m_Values;

protected:
    // Sets m_State by compare-and-swap.
    void SetState(int32_t state);
    // The one place a record reaches the handler's event queue (the handler takes its own
    // reference).
    virtual bool SendToHandler(VeltoEngine::CloudWebService::QueuedEvent* event);

private:
    void EnterState(int32_t state);
};

class VeltoConnectClient : public BaseVeltoConnectClient, public IAdsIdListener
{
public:
    VeltoConnectClient();
    ~VeltoConnectClient() override;

    // Does nothing while the service enable count is 0.
    void QueueEvent(VeltoEngine::CloudWebService::CloudServiceEvent& event, bool force) override;
    CloudServiceHandler* CreateCloudServiceHandler() override;
    bool IsServiceEnabled() const override { return m_ServiceEnableCount > 0; }
    void Initialize() override;
    void SendAppRunning() override;

    // The advertising-identifier answer (DeviceInfoEvent.cpp).
    void OnAdsIdRetrieved(const core::string& identifier, bool trackingEnabled, const core::string& errorText) override;
    virtual void OnAdvertisingId(const core::string& identifier, bool trackingEnabled, const core::string& errorText);
    // Ads enabled (or platform 11) in an interactive process: asks for the advertising identifier.
    void RequestAdvertisingId() override;
    void UpdateDeviceInfo(bool installedBefore) override;

    // Up adds one; down subtracts one unless already 0.
    void ChangeServiceEnableCount(bool up);
    int32_t GetServiceEnableCount() const { return m_ServiceEnableCount; }
    // The platform's unique device identifier, for crash reports.
    const char* GetDeviceIdForReports() const;

    // Subscribes to the session notification and serves the frame step "VeltoConnectClientUpdate".
    void SubscribeToEngineEvents();
    void UnsubscribeFromEngineEvents();

    VeltoEngine::Connect::PersistentValues m_PersistentValues;
    // The "prefs" store: the analytics module (a higher layer) makes and attaches it; null until then.
    RemoteSettingsStore* m_RemoteSettings;
    bool m_Registered;
    int32_t m_ServiceEnableCount;
};

// The process's client; null before the module's initialise callback and after its cleanup.
VeltoConnectClient* GetVeltoConnectClientPtr();

// Module initialise and cleanup (the connect layer): the session service first, then the client;
// cleanup in the reverse order.
void VeltoConnectModuleInitialize();
void VeltoConnectModuleCleanup();

// The frame step "EarlyUpdate/VeltoConnectClientUpdate".
void VeltoConnectClientUpdateStep();
