#pragma once
// One cloud service (analytics, editor): its folder on disk, its job thread, its event queue and
// the dispatcher that posts the queue's blocks through the service's REST client, and a queue of
// file downloads whose ends are told to the listener from the per-frame update. The services
// manager creates handlers, keeps the started ones in its per-frame list and releases them all when
// it goes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Modules/CloudWebServices/CloudDataDispatcher.h"
#include "Modules/CloudWebServices/CloudEventQueue.h"
#include "Modules/CloudWebServices/CloudFileDownloader.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/CloudRestClient.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

enum CloudServiceType : int32_t
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
    kCloudServiceTypeCount = 3,  // no handler
};

// The folder name of a service type ("UnknownType", "Analytics", "Editor"); null for other types.
const char* GetCloudServiceName(int32_t type);

// The bits of Start's flags.
enum CloudServiceStartFlags : uint32_t
{
    kCloudServiceClearArchive = 1,  // delete "ArchivedEvents" before starting
    kCloudServiceClearRoot = 2,     // delete the whole service folder before starting
};

// Told of finished downloads (main thread) and of asynchronous file reads (the scheduler thread).
class ICloudServiceHandlerListener
{
public:
    virtual void OnCloudFileDownloaded(const core::string& fileName, const core::string& etag, bool changed, int32_t httpStatus) = 0;
    virtual void OnCloudFileRead(const core::string& fileName, const core::string& content, bool success) = 0;
    virtual ~ICloudServiceHandlerListener() = default;
};

class CloudServiceHandler
{
public:
    typedef VeltoEngine::CloudWebService::CloudWebFileDownloader FileDownloader;

    // With one reference (the creator's). Through the services manager's GetCloudServiceHandler.
    CloudServiceHandler(int32_t type, const char* name);
    ~CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    // False when started. Builds the folders (flags: CloudServiceStartFlags), starts the job
    // thread, the event queue and the dispatcher (the queue's listener), and joins the manager's
    // per-frame list.
    [[nodiscard]] bool Start(const core::string& serviceId, uint32_t flags);
    // False when not started. Leaves the per-frame list, stops queue and dispatcher, then the job
    // thread (queued jobs still run: none runs after Stop returns) and drops queued downloads.
    bool Stop();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference stops the handler, takes it out of the manager and destroys it.
    void Release();

    void SetListener(ICloudServiceHandlerListener* listener) { m_Listener = listener; }
    ICloudServiceHandlerListener* GetListener() const { return m_Listener; }

    // The event queue's session: StartSession, Pause, EndSession and Queue of the queue.
    [[nodiscard]] bool StartEventHandler(const core::string& header, uint32_t eventsPerBlock, uint32_t flushIntervalSeconds);
    bool PauseEventHandler(bool flush);
    bool StopEventHandler();
    [[nodiscard]] bool QueueEvent(VeltoEngine::CloudWebService::QueuedEvent* event);

    // Takes the configuration's values and gives the headers to the REST client, then starts
    // dispatching.
    [[nodiscard]] bool StartEventDispatcher(const VeltoEngine::CloudWebService::CloudServiceConfig& config,
                              const VeltoEngine::CloudWebService::WebRequestRestHeaderMap& headers);
    bool StopEventDispatcher();
    void ResetDispatcherRetry();

    // False when not started; otherwise the dispatcher looks for work and the queue finishes its
    // block (both on the job thread).
    [[nodiscard]] bool FlushEvents();

    // False when not started or when the file under the service folder cannot be created (then
    // nothing is queued). A non-empty body makes the call a POST.
    [[nodiscard]] bool DownloadFile(const core::string& fileName, const core::string& url,
                      const VeltoEngine::CloudWebService::WebRequestRestHeaderMap& headers, const core::string& body);
    // True when started and every byte reached the file (folders are created).
    [[nodiscard]] bool SaveFile(const core::string& fileName, const void* bytes, size_t length);
    // False when not started, or the file is missing, empty or unreadable.
    [[nodiscard]] bool ReadFile(const core::string& fileName, core::string& text);
    // The listener's OnCloudFileRead is called on the job thread with the result.
    [[nodiscard]] bool ReadFileAsync(const core::string& fileName);

    // Per frame (main thread): true asks to leave the manager's list.
    bool Update();

    int32_t GetServiceType() const { return m_ServiceType; }
    const core::string& GetServiceId() const { return m_ServiceId; }
    const core::string& GetServiceName() const { return m_ServiceName; }
    const core::string& GetRootFolder() const { return m_RootFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    bool IsStarted() const { return m_Started != 0; }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    size_t GetDownloadCount() const { return m_Downloads.size(); }

    VeltoEngine::CloudWebService::CloudJobScheduler& GetScheduler() { return m_Scheduler; }
    VeltoEngine::CloudWebService::WebRequestRestClient& GetRestClient() { return m_RestClient; }
    VeltoEngine::CloudWebService::DataProducer& GetEventQueue() { return m_EventQueue; }
    VeltoEngine::CloudWebService::DataDispatcher& GetDispatcher() { return m_Dispatcher; }
    VeltoEngine::CloudWebService::CloudServiceConfig& GetConfig() { return m_Config; }

    static const size_t kReadBufferSize = 2048;

private:
    core::string FilePath(const core::string& fileName) const;
    void BuildFolders(uint32_t flags);
    void StartNextDownload();
    static void ReadFileJob(void* userData);

    int32_t m_ServiceType;
    core::string m_ServiceId;
    core::string m_ServiceName;
    core::string m_RootFolder;
    core::string m_ArchiveFolder;
    VeltoEngine::CloudWebService::CloudServiceConfig m_Config;  // defaults until StartEventDispatcher
    VeltoEngine::CloudWebService::CloudJobScheduler m_Scheduler;
    VeltoEngine::CloudWebService::DataProducer m_EventQueue;
    // Before the dispatcher, which posts through it: it goes after the dispatcher.
    VeltoEngine::CloudWebService::WebRequestRestClient m_RestClient;
    VeltoEngine::CloudWebService::DataDispatcher m_Dispatcher;
    char* m_ReadBuffer;
    uint32_t m_Started;
    std::atomic<int> m_RefCount;
    dynamic_array<FileDownloader*> m_Downloads;  // the first is the running one
    ICloudServiceHandlerListener* m_Listener;
};
