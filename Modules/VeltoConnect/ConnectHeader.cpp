#include "Modules/VeltoConnect/ConnectHeader.h"

#include "Modules/JSONSerialize/JSONWrite.h"

namespace VeltoEngine
{
namespace Connect
{
    void CommonHeader::Write(JSONWrite& writer) const
    {
        writer.Transfer(appId, "appid");
        writer.Transfer(userId, "userid");
        writer.Transfer(sessionId, "sessionid");
        writer.Transfer(platform, "platform");
        writer.Transfer(platformId, "platformid");
        writer.Transfer(sdkVersion, "sdk_ver");
        if (debugDevice)
            writer.Transfer(debugDevice, "debug_device");
        if (!localProjectId.empty())
            writer.Transfer(localProjectId, "localprojectid");
        if (!buildGuid.empty())
            writer.Transfer(buildGuid, "build_guid");
        if (!deviceId.empty())
            writer.Transfer(deviceId, "deviceid");
        if (serviceDisabled)
            writer.Transfer(serviceDisabled, "service_disabled");
    }

    core::string CommonHeader::ToJson() const
    {
        JSONWrite writer;
        Write(writer);
        core::string text;
        writer.OutputToString(text);
        return text;
    }
}
}
