#pragma once
// The connect client's own events about the application's life: install, update, start, stop and
// running time.
#include <cstdint>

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

    // "appRunning", queue flags 0: "duration" (seconds) and "local_time_offset" (milliseconds).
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
