#pragma once
// The connect client's own events about the application's life: install, update, start, stop and
// running time.
#include <cstdint>
#include <ctime>

#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace Connect
{
    // "appStart", queue flags 1, no members of its own.
    class AppStartEvent : public CloudWebService::CloudServiceEventWithParam
    {
    public:
        AppStartEvent();
    };

    // "appInstall", queue flags 1: "velto_ver" then "app_ver", each only when not empty.
    class AppInstallEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        AppInstallEvent(const core::string& engineVersion, const core::string& appVersion);
        void WriteFields(JSONWrite& writer) const override;

        core::string engineVersion;
        core::string appVersion;

    protected:
        AppInstallEvent(const char* eventName, const core::string& engineVersion, const core::string& appVersion);
    };

    // "appUpdate": as appInstall.
    class AppUpdateEvent : public AppInstallEvent
    {
    public:
        AppUpdateEvent(const core::string& engineVersion, const core::string& appVersion);
    };

    // "appStop", queue flags 1.
    class AppStopEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        AppStopEvent();
    };

    // The local zone's offset at the time as appRunning reports it: the time's UTC calendar fields
    // read back as local time, minus the time, in milliseconds; negative east of Greenwich
    // (-7200000 at UTC+2). Daylight saving in force at that time counts.
    int32_t GetLocalTimeOffsetMilliseconds(time_t now);

    // "appRunning", queue flags 0: "duration" (seconds) and "local_time_offset" (milliseconds, at
    // the cloud clock's time of construction).
    class AppRunningEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        explicit AppRunningEvent(uint32_t durationSeconds);
        void WriteFields(JSONWrite& writer) const override;

        uint32_t duration;
        int32_t localTimeOffset;
    };
}
}
