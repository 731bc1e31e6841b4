#include "Modules/CloudWebServices/CloudServiceEvent.h"

#include "Modules/JSONSerialize/JSONWrite.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    CloudServiceEvent::CloudServiceEvent(const char* eventName, int32_t flags)
        : name(eventName, kMemCloudService), queueFlags(flags), timestamp(0), parameterName(kMemCloudService)
    {
    }

    CloudServiceEvent::~CloudServiceEvent() = default;

    void CloudServiceEvent::WriteFields(JSONWrite&) const {}

    CloudServiceEventWithParam::CloudServiceEventWithParam(const char* eventName, int32_t flags)
        : CloudServiceEvent(eventName, flags), m_Params(VELTO_NEW(JSONWrite, kMemCloudService))
    {
    }

    CloudServiceEventWithParam::~CloudServiceEventWithParam() { VELTO_DELETE(m_Params, kMemCloudService); }

    void CloudServiceEventWithParam::WriteFields(JSONWrite&) const {}

    DataErrorEvent::DataErrorEvent() : CloudServiceEvent("error", 1), path(kMemCloudService), folder(kMemCloudService) {}

    DataErrorEvent::DataErrorEvent(const core::string&, const core::string&, const BlockDeletionReport&) : DataErrorEvent() {}

    void DataErrorEvent::WriteFields(JSONWrite&) const {}

    core::string ToJson(const CloudServiceEvent&, uint32_t, const char*) { return core::string(); }
}
}
