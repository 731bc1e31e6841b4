#include "Modules/VeltoConnect/ConnectEvents.h"

#include <ctime>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/JSONSerialize/JSONWrite.h"

namespace VeltoEngine
{
namespace Connect
{
    namespace
    {
        // The local zone's offset as the service wants it: UTC fields read back as local time,
        // minus now, in milliseconds (negative east of Greenwich).
        int32_t ConnectLocalTimeOffsetMs()
        {
            time_t now = time_t(CloudWebService::GetCloudTimeSince1970());
            struct tm utc;
            struct tm local;
            gmtime_r(&now, &utc);
            localtime_r(&now, &local);
            utc.tm_isdst = -1;
            return int32_t((int64_t(mktime(&utc)) - int64_t(mktime(&local))) * 1000);
        }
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
        : CloudServiceEvent("appRunning", 0), duration(durationSeconds), localTimeOffset(ConnectLocalTimeOffsetMs())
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
