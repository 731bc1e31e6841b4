#include "Modules/VeltoConnect/ConnectEvents.h"

#include <ctime>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/JSONSerialize/JSONWrite.h"

namespace VeltoEngine
{
namespace Connect
{
    int32_t GetLocalTimeOffsetMilliseconds(time_t now)
    {
        struct tm utc;
        struct tm local;
        gmtime_r(&now, &utc);
        localtime_r(&now, &local);
        // The UTC fields carry no daylight-saving flag of the zone: let the conversion decide it,
        // so that summer time is part of the offset rather than lost.
        utc.tm_isdst = -1;
        return int32_t((int64_t(mktime(&utc)) - int64_t(mktime(&local))) * 1000);
    }

    AppStartEvent::AppStartEvent() : CloudServiceEventWithParam("appStart", 1)
    {
    }

    AppInstallEvent::AppInstallEvent(const core::string& engine, const core::string& app) : AppInstallEvent("appInstall", engine, app)
    {
    }

    AppInstallEvent::AppInstallEvent(const char* eventName, const core::string& engine, const core::string& app)
        : CloudServiceEvent(eventName, 1), engineVersion(engine), appVersion(app)
    {
    }

    void AppInstallEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        if (!engineVersion.empty())
            writer.Transfer(engineVersion, "velto_ver");
        if (!appVersion.empty())
            writer.Transfer(appVersion, "app_ver");
    }

    AppUpdateEvent::AppUpdateEvent(const core::string& engine, const core::string& app) : AppInstallEvent("appUpdate", engine, app)
    {
    }

    AppStopEvent::AppStopEvent() : CloudServiceEvent("appStop", 1)
    {
    }

    AppRunningEvent::AppRunningEvent(uint32_t durationSeconds)
        : CloudServiceEvent("appRunning", 0), duration(durationSeconds), localTimeOffset(GetLocalTimeOffsetMilliseconds(time_t(CloudWebService::GetCloudTimeSince1970())))
    {
    }

    void AppRunningEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        writer.Transfer(duration, "duration");
        writer.Transfer(localTimeOffset, "local_time_offset");
    }
}
}
