#include "Modules/CloudWebServices/CloudDataDispatcher.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    DataDispatcher::DataDispatcher(IRestClient* restClient) : m_RestClient(restClient) {}
    DataDispatcher::~DataDispatcher()
    {
        // Placeholder body until the queue's and the REST client's headers land.
        m_EventsInPost = m_FlaggedInPost = m_SkippedInPost = m_Attempt = 0;
        m_ContinuousRequests = m_ExpiredDropped = 0;
        m_CurrentBlock = m_ArchiveBlock = nullptr;
        m_Receiver = nullptr;
        m_RestClient = nullptr;
    }

    bool DataDispatcher::Start(const core::string& archiveFolder, char* readBuffer, size_t readBufferSize, ICloudJobScheduler* scheduler)
    {
        if (m_State.load() != kStopped)
            return false;
        m_ArchiveFolder = archiveFolder;
        m_ReadBuffer = readBuffer;
        m_ReadBufferSize = readBufferSize;
        m_Scheduler = scheduler;
        m_State = kStarted;
        return true;
    }

    bool DataDispatcher::Configure(CloudServiceConfig* config)
    {
        if (m_State.load() == kStopped)
            return false;
        m_Config = config;
        m_State = kRunning;
        return true;
    }

    void DataDispatcher::Kick() {}
    bool DataDispatcher::StopDispatching() { return false; }
    bool DataDispatcher::Shutdown()
    {
        m_State = kStopped;
        m_Scheduler = nullptr;
        return true;
    }
    void DataDispatcher::ResetRetry() {}
    void DataDispatcher::Update() {}
    void DataDispatcher::OnDataBlockStarted(DataBlock&) {}
    void DataDispatcher::OnDataBlockReady(DataBlock&) {}
    void DataDispatcher::OnRestDownloaderDone(RestDownloader&) {}
}
}
