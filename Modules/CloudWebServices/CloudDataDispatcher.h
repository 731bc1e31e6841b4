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

#include "Modules/CloudWebServices/CloudEventArchive.h"
#include "Modules/CloudWebServices/CloudEventQueue.h"
#include "Modules/CloudWebServices/CloudRestClient.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    class ICloudJobScheduler;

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

    class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
    {
    public:
        // restClient: the handler's client, through which every post goes.
        explicit DataDispatcher(IRestClient* restClient);
        ~DataDispatcher() override;
        DataDispatcher(const DataDispatcher&) = delete;
        DataDispatcher& operator=(const DataDispatcher&) = delete;

        // kRunningAlso counts as running wherever kRunning does, though nothing sets it.
        enum State : uint32_t { kStopped = 0, kRunning = 1, kRunningAlso = 2, kStarted = 3 };

        // Stopped only: keeps the archive folder and the read buffer (for archived "e" files) and
        // makes its receiver the REST client's; a post of an earlier run is dropped.
        [[nodiscard]] bool Start(const core::string& archiveFolder, char* readBuffer, size_t readBufferSize, ICloudJobScheduler* scheduler);
        // False when stopped; true without change when running; otherwise keeps the settings, runs
        // and looks for work.
        [[nodiscard]] bool Configure(CloudServiceConfig* config);
        // Looks for work when not stopped.
        void Kick();
        // Running → started: the rest of the block in flight is put back when its post ends.
        bool StopDispatching();
        // Not stopped → stopped, without a scheduler.
        bool Shutdown();
        // Back to the first retry delay; a pending retry takes that delay (from its timer's start).
        void ResetRetry();
        // Per frame on the main thread: schedules the retry once its delay has passed.
        void Update();

        // The event queue's notices (its scheduler thread).
        void OnDataBlockStarted(DataBlock& block) override;
        void OnDataBlockReady(DataBlock& block) override;
        // The end of a post (a web-request worker).
        void OnRestDownloaderDone(RestDownloader& receiver) override;

        uint32_t GetState() const { return m_State.load(); }
        bool IsIdle() const { return m_Idle.load(); }
        // Seconds of the running retry timer; 0 when none runs.
        uint32_t GetRetryDelay() const { return m_RetryDelay.load(); }

    private:
        static void NextBlockJob(void* dispatcher);
        static void PostDoneJob(void* dispatcher);
        static void RetryJob(void* dispatcher);

        bool IsRunning() const;
        void Schedule(JobFunc* job);
        void ClearCurrent(bool idle);
        void StartRetryTimer(uint32_t delay);
        void ScheduleRetryAfterFailure();
        bool IsExpired(uint32_t creationTime, uint32_t now) const;

        // The scheduler thread's steps.
        void NextBlock();
        [[nodiscard]] bool StartBlock(DataBlock* block);
        // Builds and sends (or, after too many posts in a row, defers) the next post of the block;
        // the events in it, 0 when the block has nothing left to send.
        uint64_t BuildPost(DataBlock& block);
        void PostHeaders();
        void Send();
        void Retry();
        void PostDone();
        // Deletes the sent block's folder. False when the folder stayed and its report is being
        // posted (the report's end goes on).
        bool FinishBlockSending(DataBlock& block, bool report);
        // True when a report post went out.
        bool ReportUndeletable(DataBlock& block);
        // The dispatcher's stop: what is left of the block is written back.
        void StopBlock(DataBlock& block);
        // The oldest archived block that may be sent, loaded into the archive block; null when none.
        DataBlock* ScanArchive();
        // Deletes a folder of the archive, remembering it while it will not go.
        void DeleteArchivedFolder(DataBlock& block, const core::string& name);

        std::atomic<uint32_t> m_State{kStopped};
        std::atomic<CloudServiceConfig*> m_Config{nullptr};  // set on the main thread, read on the others
        core::string m_ArchiveFolder;
        std::atomic<ICloudJobScheduler*> m_Scheduler{nullptr};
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
        RestDownloader m_Receiver;
        core::string m_Body;
        std::atomic<DataBlock*> m_CurrentBlock{nullptr};
        DataBlock m_ArchiveBlock;
        bool m_PostingReport = false;  // the report of an undeletable folder is in flight
        std::map<core::string, uint32_t> m_UndeletableFolders;  // never sent again
    };
}
}
