#pragma once
// The common header the connect client sends with every batch of events and at the head of each
// configuration request.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class JSONWrite;

namespace VeltoEngine
{
namespace Connect
{
    struct CommonHeader
    {
        core::string appId;          // "appid"
        core::string userId;         // "userid"
        uint64_t sessionId = 0;      // "sessionid"
        core::string sdkVersion;     // "sdk_ver"
        bool debugDevice = false;    // "debug_device", only when true
        core::string platform;       // "platform"
        uint32_t platformId = 0;     // "platformid"
        core::string localProjectId; // "localprojectid", only when not empty
        core::string buildGuid;      // "build_guid", only when not empty
        core::string deviceId;       // "deviceid", only when not empty
        bool serviceDisabled = false; // "service_disabled", only when true

        // The members into the writer's current object.
        void Write(JSONWrite& writer) const;
        // The header object as one line of JSON.
        core::string ToJson() const;
    };
}
}
