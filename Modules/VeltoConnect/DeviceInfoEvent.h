#pragma once
// The device-information events of the connect client: "deviceInfo" (hardware, operating system,
// graphics device, application and build, with a change hash) and "xrDeviceInfo" (the VR device),
// the short "deviceInfo" that carries the advertising identifier alone, and the check that decides
// at each start of the running state whether the device or the application changed since the last
// report.
//
// Every value is gathered synchronously, on the calling thread, when the event is built. The
// change hash covers the operating system, the application and engine versions, the rooted and
// debug flags and the VR device's name and model: xxHash32 (seed 0x8f37154b) of the text
// "%s%s%s%d%d%s%s" of those seven.
#include <cstdint>

#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Runtime/Misc/VRDeviceInterface.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace VeltoEngine
{
namespace Connect
{
    class BasePersistentValues;

    // Where the connect events go: the connect client's QueueEvent (force: past a client that is
    // not running yet). Tests record instead.
    class IConnectEventSink
    {
    public:
        virtual void QueueConnectEvent(CloudWebService::CloudServiceEvent& event, bool force) = 0;

    protected:
        ~IConnectEventSink() = default;
    };

    // The device facts last seen by the check in this process (empty before the first).
    struct DeviceInfoCache
    {
        core::string osVersion;
        core::string appVersion;
        core::string engineVersion;
        bool rooted = false;
        bool debugBuild = false;
    };

    // The platform's own answers that no other service gives. On this platform: never rooted, no
    // ARKit, no compass heading, multiple touch on, device-generation flag 0.
    bool IsDeviceRootedOrJailbroken();
    bool IsARKitAvailable();
    bool IsHeadingAvailable();
    bool IsMultiTouchEnabled();
    bool GetDeviceGenerationFlag();
    // The device model starts with "iPhone".
    bool IsIPhone();
    // The processor's description ("model name" of the system's processor list; empty when it
    // gives none) and the processor count.
    core::string GetProcessorTypeString();
    uint32_t GetProcessorCount();

    // The change hash of the seven values (see the top of this file).
    uint32_t ComputeDeviceInfoHash(const core::string& osVersion, const core::string& appVersion, const core::string& engineVersion,
                                   bool rooted, bool debugBuild, const core::string& vrDeviceName, const core::string& vrDeviceModel);

    // "deviceInfo", queue flags 2.
    class DeviceInfoEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        // The members of the change hash, and the hash.
        DeviceInfoEvent();
        // The advertising-identifier form: "adsid" and "ads_tracking" only.
        DeviceInfoEvent(const core::string& advertisingId, bool trackingEnabled);

        // Every other member of the event (hardware, screen, graphics, application, build).
        void CollectDeviceValues();

        // "ts", then the members in their fixed order (see the .cpp); the advertising form writes
        // "ts", "adsid" and "ads_tracking".
        void WriteFields(JSONWrite& writer) const override;

        // Hash members.
        core::string osVersion;      // "os_ver"
        core::string appVersion;     // "app_ver"
        core::string engineVersion;  // never written
        bool rooted = false;         // "rooted_jailbroken"
        bool debugBuild = false;     // "debug_build"
        core::string vrDeviceName;   // "vr_device_name", when not empty
        core::string vrDeviceModel;  // "vr_device_model", when not empty
        uint32_t deviceInfoHash = 0; // "device_info_hash"
        // The build's lists, read with the hash members.
        dynamic_array<core::string> vrDevices;  // "vr_devices", when not empty
        dynamic_array<core::string> buildTags;  // "build_tags", when not empty

        // CollectDeviceValues.
        bool arPluginLoaded = false;  // "ar_plugin_loaded", only when true
        core::string model;
        core::string deviceName;
        core::string cpu;
        uint32_t cpuCount = 0;
        uint32_t cpuFrequency = 0;
        uint32_t ram = 0;
        uint32_t vram = 0;
        core::string screen;
        uint32_t dpi = 0;
        core::string language;
        uint32_t sensors = 0;
        uint32_t flags = 0;
        core::string appName;
        core::string appInstallMode;
        core::string appInstallStore;
        core::string appBuildVersion;
        int32_t gfxDeviceId = 0;
        int32_t gfxDeviceVendorId = 0;
        core::string gfxName;
        core::string gfxVendor;
        core::string gfxVersion;
        core::string gfxDriver;
        uint32_t gfxShader = 0;
        uint32_t gfxApi = 0;
        uint32_t gfxTex = 0;
        uint32_t gfxRenderTargets = 0;
        uint32_t gfxFlags = 0;
        int32_t maxTextureSize = 0;
        uint32_t copyTextureSupport = 0;
        int32_t maxCubemapSize = 0;
        int32_t renderTargetCount = 0;

        // The advertising-identifier form.
        core::string advertisingId;
        bool adsTracking = false;
    };

    // "xrDeviceInfo", queue flags 2: the VR device's facts, each written only when it has one.
    class XRDeviceInfoEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        // Gathered from the VR device (GetIVRDevice); without one every value is empty.
        XRDeviceInfoEvent();
        void WriteFields(JSONWrite& writer) const override;

        core::string deviceName;
        core::string deviceModel;
        float refreshRate = 0.0f;
        VRDeviceVector3 playAreaDimension;
        VRDeviceVector3 trackedAreaDimension;
        dynamic_array<VRDeviceVector3> playAreaGeometry;
        dynamic_array<VRDeviceVector3> trackedAreaGeometry;
        float renderScale = 0.0f;
        float fieldOfView = 0.0f;
        float userIPD = 0.0f;
        int32_t mirrorMode = -1;
    };

    // The text of an install mode: 1 "store", 2 "dev_release", 3 "adhoc", 4 "enterprise",
    // 5 "editor", anything else "".
    const char* InstallModeToString(int32_t installMode);
    // The device version text without the driver text, when that occurs in it at position 2 or
    // later (the occurrence and the character before it are removed).
    core::string StripDriverFromVersion(const core::string& version, const core::string& driver);

    // One device-information check at the start of the running state (installedBefore: the
    // application was installed before this start). Queues appUpdate (when installed before and a
    // version differs), deviceInfo and, when the build lists VR devices, xrDeviceInfo, all with
    // force. The values keep the new hash, and the current versions after an appUpdate or on a
    // first install. Answers whether deviceInfo was sent.
    bool UpdateDeviceInfo(BasePersistentValues& values, DeviceInfoCache& cache, bool installedBefore, IConnectEventSink& sink);

    // The advertising-identifier provider's answer: without an error and with an identifier, the
    // short deviceInfo is queued without force. Answers whether it was.
    bool OnAdvertisingId(const core::string& identifier, bool trackingEnabled, const core::string& errorText, IConnectEventSink& sink);
}
}
