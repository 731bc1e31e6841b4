#include "Modules/CloudWebServices/CloudEventQueue.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    DataProducer::DataProducer()
        : m_State(kStateStopped), m_EventsPerBlock(0), m_FlushInterval(0), m_Header(kMemCloudService), m_Scheduler(nullptr),
          m_Listener(nullptr), m_CurrentBlock(kNoBlock), m_PendingJobs(0), m_FlushRequested(0), m_FlushTimerKey(0),
          m_SeenFlushTimerKey(~uint64_t(0)), m_SeenFlushTimerTime(0)
    {
    }

    DataProducer::~DataProducer() = default;

    bool DataProducer::Start(const core::string&, ICloudJobScheduler*) { return false; }
    bool DataProducer::StartSession(const core::string&, int32_t, uint32_t) { return false; }
    bool DataProducer::Pause(bool) { return false; }
    bool DataProducer::Flush() { return false; }
    bool DataProducer::EndSession() { return false; }
    bool DataProducer::Stop() { return false; }
    bool DataProducer::Queue(QueuedEvent*) { return false; }
    void DataProducer::CheckFlushTimer() {}
}
}
