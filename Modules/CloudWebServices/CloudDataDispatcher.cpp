#include "Modules/CloudWebServices/CloudDataDispatcher.h"

#include <cstdlib>
#include <set>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/CloudPostBody.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/StringFormat.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    namespace
    {
        // The pause and the retry delay when the settings name none.
        const uint32_t kDispatchDefaultRetryDelay = 60;

        uint32_t DispatchSecondsSinceStartup() { return uint32_t(GetCloudTimeSinceStartup()); }
        uint32_t DispatchSecondsSince1970() { return uint32_t(GetCloudTimeSince1970()); }

        core::string DispatchNumberText(uint64_t value) { return Format("%u", unsigned(value)); }

        // The 128-bit hash of the body as its 16 bytes in memory order, two hex digits each: the
        // first 64-bit half first, each half from its least significant byte up.
        core::string DispatchBlockIdText(const core::string& body)
        {
            uint64_t halves[2] = {0, 0};
            SpookyHash128(body.data(), body.size(), &halves[0], &halves[1]);
            static const char kHex[] = "0123456789abcdef";
            core::string text;
            text.reserve(32);
            for (uint64_t half : halves)
                for (int byte = 0; byte < 8; ++byte)
                {
                    const unsigned value = unsigned(half >> (8 * byte)) & 0xFF;
                    text += kHex[value >> 4];
                    text += kHex[value & 15];
                }
            return text;
        }

        // A block's format: its group key read as a number, or the configured one for a block without.
        uint32_t DispatchBlockFormat(const DataBlock& block, const CloudServiceConfig& config)
        {
            if (block.groupKey.empty())
                return config.format;
            return uint32_t(strtoul(block.groupKey.c_str(), nullptr, 10));
        }

        PostBodyKeys DispatchBodyKeys(const CloudServiceConfig& config)
        {
            PostBodyKeys keys;
            keys.header = config.headerKey.c_str();
            keys.common = config.commonKey.c_str();
            keys.events = config.eventsKey.c_str();
            return keys;
        }
    }

    DataDispatcher::DataDispatcher(IRestClient* restClient) : m_RestClient(restClient), m_Receiver(this) {}

    DataDispatcher::~DataDispatcher()
    {
        // The client outlives the dispatcher; a call still running must not end into a receiver
        // that is gone.
        if (m_RestClient != nullptr)
        {
            m_RestClient->Reset();
            m_RestClient->SetDownloader(nullptr);
        }
    }

    bool DataDispatcher::IsRunning() const
    {
        const uint32_t state = m_State.load();
        return state == kRunning || state == kRunningAlso;
    }

    void DataDispatcher::Schedule(JobFunc* job)
    {
        ICloudJobScheduler* scheduler = m_Scheduler.load();
        if (scheduler != nullptr)
            (void)scheduler->ScheduleJob(job, this);
    }

    void DataDispatcher::ClearCurrent(bool idle)
    {
        m_CurrentBlock.store(nullptr);
        if (idle)
            m_Idle.store(true);
    }

    bool DataDispatcher::Start(const core::string& archiveFolder, char* readBuffer, size_t readBufferSize, ICloudJobScheduler* scheduler)
    {
        if (m_State.load() != kStopped)
            return false;
        m_ArchiveBlock.Reset();
        m_ArchiveBlock.root = archiveFolder;
        m_WritingFolder.clear();
        m_ArchiveFolder = archiveFolder;
        m_ReadBuffer = readBuffer;
        m_ReadBufferSize = readBufferSize;
        m_Scheduler.store(scheduler);
        if (m_RestClient != nullptr)
        {
            // A post of an earlier run may still be on its way: its end must not be taken for
            // the end of a post of this one.
            m_RestClient->Reset();
            m_RestClient->SetDownloader(&m_Receiver);
        }
        m_RetryDelay.store(0);
        m_RetryIndex.store(0);
        m_PostingReport = false;
        m_CurrentBlock.store(nullptr);
        m_Idle.store(true);
        m_State.store(kStarted);
        return true;
    }

    bool DataDispatcher::Configure(CloudServiceConfig* config)
    {
        const uint32_t state = m_State.load();
        if (state == kStopped)
            return false;
        if (state == kRunning)
            return true;
        m_Config.store(config);
        m_State.store(kRunning);
        if (m_CurrentBlock.load() == nullptr)
            Schedule(&NextBlockJob);
        return true;
    }

    void DataDispatcher::Kick()
    {
        if (m_State.load() != kStopped)
            Schedule(&NextBlockJob);
    }

    bool DataDispatcher::StopDispatching()
    {
        if (!IsRunning())
            return false;
        m_State.store(kStarted);
        return true;
    }

    bool DataDispatcher::Shutdown()
    {
        if (m_State.load() == kStopped)
            return false;
        m_State.store(kStopped);
        m_Scheduler.store(nullptr);
        return true;
    }

    void DataDispatcher::ResetRetry()
    {
        m_RetryIndex.store(0);
        if (m_RetryDelay.load() != 0)
        {
            const CloudServiceConfig* config = m_Config.load();
            const bool haveDelays = config != nullptr && config->retryDelays.size() != 0;
            m_RetryDelay.store(haveDelays ? config->retryDelays[0] : kDispatchDefaultRetryDelay);
        }
    }

    void DataDispatcher::StartRetryTimer(uint32_t delay)
    {
        m_RetryTimerStart.store(DispatchSecondsSinceStartup());
        m_RetryDelay.store(delay);
    }

    void DataDispatcher::Update()
    {
        if (m_State.load() != kRunning)
            return;
        if (m_RestClient != nullptr && m_RestClient->HasPendingCompletion())
            m_RestClient->DeliverCompletion();
        uint32_t delay = m_RetryDelay.load();
        if (delay == 0 || DispatchSecondsSinceStartup() - m_RetryTimerStart.load() < delay)
            return;
        // Only the one who clears the delay schedules the retry.
        if (m_RetryDelay.compare_exchange_strong(delay, 0) && m_State.load() != kStopped)
            Schedule(&RetryJob);
    }

    void DataDispatcher::OnDataBlockStarted(DataBlock& block)
    {
        m_WritingFolder = block.folderName;
    }

    void DataDispatcher::OnDataBlockReady(DataBlock& block)
    {
        m_WritingFolder.clear();
        if (m_Idle.load())
            (void)StartBlock(&block);
    }

    void DataDispatcher::OnRestDownloaderDone(RestDownloader& receiver)
    {
        // A post that ends after dispatching was stopped still counts: its events are removed and
        // the rest of the block put back (or its retry waits for dispatching to start again).
        // Dropping its end would leave the block current with nothing in flight, and the dispatcher
        // would never send again.
        if (m_State.load() == kStopped)
            return;
        const int32_t status = m_RestClient->GetResponseCode();
        const bool accepted = (status >= 400 && status <= 499) || (!receiver.IsFailed() && status < 500);
        if (accepted)
        {
            m_RetryDelay.store(0);
            m_RetryIndex.store(0);
            Schedule(&PostDoneJob);
            return;
        }
        ScheduleRetryAfterFailure();
    }

    void DataDispatcher::ScheduleRetryAfterFailure()
    {
        const CloudServiceConfig* config = m_Config.load();
        if (config == nullptr)
            return;
        const size_t delayCount = config->retryDelays.size();
        uint64_t index = m_RetryIndex.load();
        if (index + 1 < delayCount)
            m_RetryIndex.store(++index);
        StartRetryTimer(delayCount != 0 ? config->retryDelays[size_t(index)] : kDispatchDefaultRetryDelay);
    }

    // Jobs, all on the service's scheduler thread.

    void DataDispatcher::NextBlockJob(void* dispatcher) { static_cast<DataDispatcher*>(dispatcher)->NextBlock(); }
    void DataDispatcher::PostDoneJob(void* dispatcher) { static_cast<DataDispatcher*>(dispatcher)->PostDone(); }
    void DataDispatcher::RetryJob(void* dispatcher) { static_cast<DataDispatcher*>(dispatcher)->Retry(); }

    void DataDispatcher::NextBlock()
    {
        // A report post in flight is a post like any other: one at a time.
        while (m_CurrentBlock.load() == nullptr && !m_PostingReport)
        {
            DataBlock* found = IsRunning() ? ScanArchive() : nullptr;
            if (found == nullptr)
            {
                m_Idle.store(true);
                m_ContinuousRequests = 0;
                return;
            }
            (void)StartBlock(found);
        }
    }

    bool DataDispatcher::StartBlock(DataBlock* block)
    {
        if (!IsRunning())
            return false;
        m_Idle.store(false);
        block->inUse.store(true);
        block->held.store(true);
        m_CurrentBlock.store(block);
        if (BuildPost(*block) != 0)
            return true;
        // Nothing in it could be sent: it goes, and an undeletable folder is remembered so that
        // the archive scan does not load it again and again.
        if (!block->folderName.empty())
            DeleteArchivedFolder(*block, block->folderName);
        block->Reset();
        ClearCurrent(true);
        return false;
    }

    uint64_t DataDispatcher::BuildPost(DataBlock& block)
    {
        const CloudServiceConfig& config = *m_Config.load();
        for (;;)
        {
            size_t count = block.events.size();
            if (config.eventsPerPost != 0 && count > config.eventsPerPost)
                count = config.eventsPerPost;
            if (count == 0)
            {
                m_EventsInPost = m_FlaggedInPost = m_SkippedInPost = 0;
                return 0;
            }
            const uint32_t format = DispatchBlockFormat(block, config);
            if (format == 3)
                m_RestClient->SetUrl(GetOwnRequestUrl(block.groupKey));
            else
                m_RestClient->SetUrl(format == 1 ? config.format1Url : config.format2Url);
            PostBodyCounts counts;
            const bool built = BuildEventsPostBody(format, block.events.data(), count, block.header, DispatchBodyKeys(config), m_Body, counts);
            m_EventsInPost = counts.written;
            m_FlaggedInPost = counts.flagged;
            m_SkippedInPost = counts.skipped;
            if (!built || counts.written == 0)
            {
                // Every one of them was skipped: they are dropped, and the next ones tried.
                block.RemoveFirst(count);
                continue;
            }
            PostHeaders();
            ++m_ContinuousRequests;
            const uint32_t limit = config.continuousRequestLimit;
            const uint32_t pause = config.continuousRequestPause;
            if (limit != 0 && m_ContinuousRequests > limit && pause != 0)
            {
                // The timer sends it.
                StartRetryTimer(pause);
                m_ContinuousRequests = 1;
                return m_EventsInPost;
            }
            Send();
            return m_EventsInPost;
        }
    }

    void DataDispatcher::PostHeaders()
    {
        m_Attempt = 0;
        m_RestClient->SetRequestHeader("Accept", "*/*");
        m_RestClient->SetRequestHeader("Content-Type", "application/json");
        m_RestClient->SetRequestHeader("event_count", DispatchNumberText(m_EventsInPost));
        m_RestClient->SetUploadData(m_Body.data(), m_Body.size());
        m_RestClient->SetRequestHeader("data_block_id", DispatchBlockIdText(m_Body));
        m_RestClient->SetRequestHeader("expired_session_dropped", DispatchNumberText(m_ExpiredDropped));
        m_ExpiredDropped = 0;
    }

    void DataDispatcher::Send()
    {
        ++m_Attempt;
        m_RestClient->SetRequestHeader("data_retry_count", DispatchNumberText(m_Attempt));
        m_RestClient->SetRequestHeader("continuous_request", DispatchNumberText(m_ContinuousRequests));
        m_Receiver.ResetState();
        // A call that could not even be sent ends no receiver: it is retried like a transport
        // failure, or the dispatcher would wait for it for ever.
        if (!m_RestClient->Post() && !m_Receiver.IsDone())
            ScheduleRetryAfterFailure();
    }

    void DataDispatcher::Retry()
    {
        const uint32_t state = m_State.load();
        if (state == kStopped)
            return;
        if (state == kStarted)
        {
            // Dispatching stopped between the timer's end and this job: the retry is kept for
            // when it runs again, or the block would stay current with nothing to send it.
            StartRetryTimer(1);
            return;
        }
        if (m_PostingReport)
        {
            Send();
            return;
        }
        DataBlock* block = m_CurrentBlock.load();
        if (block == nullptr)
            return;
        if (IsExpired(block->creationTime, DispatchSecondsSince1970()))
        {
            ++m_ExpiredDropped;
            if (FinishBlockSending(*block, true))
                NextBlock();
            return;
        }
        Send();
    }

    void DataDispatcher::PostDone()
    {
        DataBlock* block = m_CurrentBlock.load();
        if (m_PostingReport)
        {
            // The report of an undeletable folder went out: on to the next block.
            m_PostingReport = false;
            if (IsRunning())
                NextBlock();
            else
                m_Idle.store(true);
            return;
        }
        if (block == nullptr)
            return;
        block->RemoveFirst(size_t(m_EventsInPost + m_SkippedInPost));
        if (!IsRunning())
        {
            StopBlock(*block);
            return;
        }
        if (BuildPost(*block) != 0)
            return;
        if (!FinishBlockSending(*block, true))
            return;
        NextBlock();
    }

    bool DataDispatcher::FinishBlockSending(DataBlock& block, bool report)
    {
        // A block that never reached the disk has no folder to delete.
        const bool gone = block.folderName.empty() || block.DeleteBlockFolder(block.folderName);
        if (!gone && report)
        {
            (void)block.WriteDeletedMarker(block.folderName);
            if (ReportUndeletable(block))
                return false;
            return true;
        }
        block.Reset();
        ClearCurrent(true);
        return true;
    }

    bool DataDispatcher::ReportUndeletable(DataBlock& block)
    {
        const CloudServiceConfig& config = *m_Config.load();
        const uint32_t format = DispatchBlockFormat(block, config);
        m_UndeletableFolders[block.folderName] = 1;
        m_FlaggedInPost = 0;
        m_SkippedInPost = 0;
        if (format == 3)
        {
            // No report body exists for a request of its own: nothing is posted.
            block.Reset();
            ClearCurrent(true);
            return false;
        }
        m_RestClient->SetUrl(format == 1 ? config.format1Url : config.format2Url);
        m_Body = BuildDataErrorPostBody(format, m_ArchiveFolder, block, DispatchBodyKeys(config));
        m_EventsInPost = 1;
        block.Reset();
        // Still busy: the report is in flight until its post ends.
        ClearCurrent(false);
        m_PostingReport = true;
        PostHeaders();
        Send();
        return true;
    }

    void DataDispatcher::StopBlock(DataBlock& block)
    {
        if (block.dirty && !block.folderName.empty())
        {
            if (block.events.size() == 0)
                DeleteArchivedFolder(block, block.folderName);
            else
                (void)block.SaveBlock();
        }
        block.Reset();
        ClearCurrent(true);
    }

    bool DataDispatcher::IsExpired(uint32_t creationTime, uint32_t now) const
    {
        const CloudServiceConfig* config = m_Config.load();
        const uint32_t expiry = config != nullptr ? config->sessionExpiry : 0;
        return expiry != 0 && creationTime != 0 && creationTime <= now && now - creationTime >= expiry;
    }

    void DataDispatcher::DeleteArchivedFolder(DataBlock& block, const core::string& name)
    {
        if (block.DeleteBlockFolder(name))
        {
            m_UndeletableFolders.erase(name);
            return;
        }
        ++m_UndeletableFolders[name];
        // The attempt took what it could, the marker too: without it a later run, which knows
        // nothing of this one's list, would send what is left of the folder again.
        (void)block.WriteDeletedMarker(name);
    }

    DataBlock* DataDispatcher::ScanArchive()
    {
        const uint32_t now = DispatchSecondsSince1970();
        // The listing is taken a second time once the first is used up: folders may have come
        // meanwhile.
        for (int listing = 0; listing < 2; ++listing)
        {
            std::set<core::string> entries;
            if (!GetFolderContentsAtPath(m_ArchiveFolder, entries, kFolderContentsAbsolute, core::string()))
                return nullptr;
            for (const core::string& entry : entries)
            {
                const core::string name = GetLastPathNameComponent(entry);
                if (!m_WritingFolder.empty() && name == m_WritingFolder)
                    return nullptr;
                if (m_UndeletableFolders.find(name) != m_UndeletableFolders.end())
                {
                    DeleteArchivedFolder(m_ArchiveBlock, name);
                    continue;
                }
                const uint32_t creationTime = DataBlock::CreationTimeFromBlockId(DataBlock::BlockIdFromFolderName(name.c_str()));
                if (IsExpired(creationTime, now))
                {
                    ++m_ExpiredDropped;
                    DeleteArchivedFolder(m_ArchiveBlock, name);
                    continue;
                }
                if (m_ArchiveBlock.HasDeletedMarker(name))
                {
                    DeleteArchivedFolder(m_ArchiveBlock, name);
                    continue;
                }
                if (m_ArchiveBlock.LoadBlock(name, m_ReadBuffer, m_ReadBufferSize))
                    return &m_ArchiveBlock;
                DeleteArchivedFolder(m_ArchiveBlock, name);
            }
        }
        return nullptr;
    }
}
}
