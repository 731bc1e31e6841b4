#pragma once
// The data dispatcher of a cloud service: takes finished event blocks from the event queue or from
// the archive folder, posts them one request at a time through the service's REST client, removes
// the events the server took, retries failed posts on the configured delays, drops blocks whose
// session expired and deletes a block's folder once all of its events went out. Its jobs run on the
// service's scheduler thread; the REST completion arrives on a web-request worker and the retry
// timer is read on the main thread, so the retry fields are atomics.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    class DataBlock;
    class ICloudJobScheduler;
    class IRestClient;
    class RestDownloader;

    // The dispatcher's settings, owned by the service handler; the connect client supplies the
    // real values when it starts the dispatcher.
    struct CloudServiceConfig
    {
        uint32_t format = 1;                    // body of events of types 0 and 1: 1 JSON object, 2 one event a line
        uint32_t eventsPerPost = 1;             // 0: no limit
        uint32_t sessionExpiry = 2592000;       // seconds; blocks at least this old are dropped unsent (0: never)
        uint32_t continuousRequestLimit = 20;   // posts in a row before a pause (0: no limit)
        uint32_t continuousRequestPause = 60;   // seconds (0: no pause)
        core::string headerKey = "header";      // format 1: the key of the session header
        core::string commonKey = "common";      // format 2: the key of the session header
        core::string eventsKey = "events";      // format 1: the key of the event array
        core::string format1Url;
        core::string format2Url;
        dynamic_array<uint32_t> retryDelays;    // seconds between retries
    };

    class DataDispatcher
    {
    public:
        // restClient: the handler's client, through which every post goes.
        explicit DataDispatcher(IRestClient* restClient);
        ~DataDispatcher();
        DataDispatcher(const DataDispatcher&) = delete;
        DataDispatcher& operator=(const DataDispatcher&) = delete;

        // 2 counts as running too, though nothing sets it.
        enum State : uint32_t { kStopped = 0, kRunning = 1, kStarted = 3 };

        // Stopped only: keeps the archive folder and the read buffer (for archived "e" files) and
        // becomes the REST client's receiver's owner.
        [[nodiscard]] bool Start(const core::string& archiveFolder, char* readBuffer, size_t readBufferSize, ICloudJobScheduler* scheduler);
        // False when stopped; true without change when running; otherwise keeps the settings, runs
        // and looks for work.
        [[nodiscard]] bool Configure(CloudServiceConfig* config);
        // Looks for work when not stopped.
        void Kick();
        // Running → started: the block in flight is put back when its post ends.
        bool StopDispatching();
        // Not stopped → stopped, without a scheduler.
        bool Shutdown();
        // Back to the first retry delay; a pending retry waits that delay from now on.
        void ResetRetry();
        // Per frame on the main thread: schedules the retry once its delay has passed.
        void Update();

        // The event queue's notices (its scheduler thread).
        void OnDataBlockStarted(DataBlock& block);
        void OnDataBlockReady(DataBlock& block);
        // The end of a post (a web-request worker).
        void OnRestDownloaderDone(RestDownloader& receiver);

        uint32_t GetState() const { return m_State.load(); }
        bool IsIdle() const { return m_Idle.load(); }
        // Seconds of the running retry timer; 0 when none runs.
        uint32_t GetRetryDelay() const { return m_RetryDelay.load(); }

    private:
        std::atomic<uint32_t> m_State{kStopped};
        CloudServiceConfig* m_Config = nullptr;
        core::string m_ArchiveFolder;
        ICloudJobScheduler* m_Scheduler = nullptr;
        core::string m_WritingFolder;  // the block the event queue is filling: the archive scan stops there
        std::atomic<bool> m_Idle{true};
        char* m_ReadBuffer = nullptr;
        size_t m_ReadBufferSize = 0;
        uint64_t m_EventsInPost = 0;
        uint64_t m_FlaggedInPost = 0;
        uint64_t m_SkippedInPost = 0;
        uint64_t m_Attempt = 0;
        std::atomic<uint64_t> m_RetryIndex{0};
        std::atomic<uint32_t> m_RetryTimerStart{0};
        std::atomic<uint32_t> m_RetryDelay{0};
        uint32_t m_ContinuousRequests = 0;
        uint32_t m_ExpiredDropped = 0;
        IRestClient* m_RestClient;
        RestDownloader* m_Receiver = nullptr;  // until the REST client's header lands
        core::string m_Body;
        DataBlock* m_CurrentBlock = nullptr;
        DataBlock* m_ArchiveBlock = nullptr;  // until the archive's header lands
        std::map<core::string, uint32_t> m_UndeletableFolders;  // never sent again
    };
}
}
