/*
 * Builds the connect client's device reports and decides when they are sent. A DeviceInfoEvent is
 * made in two stages: its constructor reads the few values behind the change hash, and
 * CollectDeviceValues adds the rest once UpdateDeviceInfo has found that a report is due.
 * UpdateDeviceInfo compares against two memories, the cache of this process and the persistent
 * values, and updates both as it goes. Events are built on the stack and handed to a sink by
 * reference, so a sink must not hold on to that reference after the call. The client's methods at
 * the end connect this logic to its own state and queue.
 */
#include "Modules/VeltoConnect/DeviceInfoEvent.h"

#include <cstdio>
#include <cstring>

#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Modules/VeltoConnect/ConnectEvents.h"
#include "Modules/VeltoConnect/ConnectValues.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Export/System/SystemInfoCalls.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Utilities/ApplicationInfo.h"
#include "Runtime/Utilities/StringFormat.h"
#include "Runtime/Utilities/Version.h"
#include "Runtime/Utilities/xxHash32.h"

namespace VeltoEngine
{
namespace Connect
{
    namespace
    {
        // Changing the seed changes the hash of an unchanged device, so an installed application
        // would report itself again.
        const uint32_t kDeviceInfoHashSeed = 0x8f37154bu;
        // The shader capability bit of 2D texture arrays (the record names the others).
        const uint32_t kDeviceInfoShaderCaps2DArray = 0x0400u;
        // The processor list is a small text; more than this is not read.
        const size_t kDeviceInfoCpuInfoLimit = 64 * 1024;

        // The graphics formats of the "gfx_tex" bits 1, 2, 3, 5, 6, 7, 8, 9 and of the "gfx_rt"
        // bits 1 to 7.
        const int kDeviceInfoTextureFormats[] = {99, 111, 116, -1, 122, 134, 52, 48, 49};
        // Entry i answers bit i + 1, so the order of both tables is part of the reported format.
        // The seven entries here fill bits 1 to 7; an eighth would collide with bit 8, which
        // DeviceInfoRenderTargetBits sets from another capability.
        const int kDeviceInfoRenderFormats[] = {142, 143, 48, 52, 53, 49, 46};

        // The bit must lie in 0 to 31. The unsigned 1u keeps the shift to bit 31, which
        // DeviceInfoFlags uses, well defined. DeviceInfoBit(true, 3) gives 8, and a false value
        // gives 0, so the results can be joined with |.
        uint32_t DeviceInfoBit(bool value, int bit) { return value ? (1u << bit) : 0u; }

        // Turns a null text into an empty one, which the WriteFields methods then test with
        // empty().
        core::string DeviceInfoText(const char* text) { return core::string(text != nullptr ? text : ""); }

        Vector3f DeviceInfoVector(const VRDeviceVector3& v) { return Vector3f(v.x, v.y, v.z); }

        // Exact comparison, because zero stands for "not reported" here rather than for a small
        // size. Negative zero counts as zero; a NaN component does not.
        bool DeviceInfoIsZero(const VRDeviceVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

        // Converts the device's points to Vector3f before handing them to the writer as one array
        // under the given name.
        void DeviceInfoWriteGeometry(JSONWrite& writer, const dynamic_array<VRDeviceVector3>& points, const char* name)
        {
            // Without points the member is left out altogether, not written as an empty array.
            if (points.empty())
                return;
            dynamic_array<Vector3f> vectors;
            // When memory for the copy cannot be reserved, the member is left out as a whole, so a
            // partial outline is never written.
            if (!vectors.reserve(points.size()))
                return;
            for (const VRDeviceVector3& point : points)
                vectors.push_back(DeviceInfoVector(point));
            writer.Transfer(vectors, name);
        }

        // What SystemInfo.supportsMotionVectors answers.
        bool DeviceInfoSupportsMotionVectors()
        {
            // A function supplied by the graphics device services takes precedence; the capability
            // record is consulted only when there is none.
            const GfxDeviceServices& services = GetGfxDeviceServices();
            return services.supportsMotionVectors != nullptr ? services.supportsMotionVectors() : GetGraphicsCaps().hasMotionVectors > 0;
        }

        uint32_t DeviceInfoSensors()
        {
            // Bits 1, 2 and 7 are constant. With this platform's fixed answers (no heading,
            // multiple touch on, generation flag off), a device without a gyroscope that is no
            // iPhone gives 2 + 4 + 16 + 128 = 150.
            return DeviceInfoBit(systeminfo::IsGyroAvailable(), 0) | DeviceInfoBit(true, 1) | DeviceInfoBit(true, 2) |
                   DeviceInfoBit(IsHeadingAvailable(), 3) | DeviceInfoBit(IsMultiTouchEnabled(), 4) | DeviceInfoBit(IsIPhone(), 5) |
                   DeviceInfoBit(GetDeviceGenerationFlag(), 6) | DeviceInfoBit(true, 7);
        }

        uint32_t DeviceInfoFlags(const BuildSettings* build, const GraphicsCaps& caps)
        {
            // These four bits are set even without build settings and give 0xC0000840. With build
            // settings, bits 0 and 3 join them, which makes 0xC0000849 before the two depth and
            // shadow bits.
            uint32_t flags = DeviceInfoBit(true, 6) | DeviceInfoBit(true, 11) | DeviceInfoBit(true, 30) | DeviceInfoBit(true, 31);
            if (build != nullptr)
            {
                // This build's settings carry no professional-version or publishing-rights switch:
                // both read false.
                const bool hasProVersion = false;
                // Bit 3 carries the negation, so a false value here sets the bit.
                const bool hasPublishingRights = false;
                flags |= DeviceInfoBit(true, 0) | DeviceInfoBit(hasProVersion, 1) | DeviceInfoBit(!hasPublishingRights, 3);
            }
            flags |= DeviceInfoBit(caps.features.hasNativeDepthTexture, 24) | DeviceInfoBit(caps.features.hasShadowCompare, 25);
            return flags;
        }

        uint32_t DeviceInfoTextureBits(const GraphicsCaps& caps)
        {
            // Bit 0 is set whatever the device supports, so the result is never zero.
            uint32_t bits = 1u;
            // The loop runs over the table's own length. The -1 at index 3 is skipped, which
            // leaves bit 4 clear and keeps the later formats in place: index 4 still answers bit
            // 5.
            for (int i = 0; i < int(sizeof(kDeviceInfoTextureFormats) / sizeof(kDeviceInfoTextureFormats[0])); ++i)
                if (kDeviceInfoTextureFormats[i] >= 0)
                    bits |= DeviceInfoBit(caps.IsFormatSupported(kDeviceInfoTextureFormats[i], 0, 0), i + 1);
            return bits;
        }

        uint32_t DeviceInfoRenderTargetBits(const GraphicsCaps& caps)
        {
            uint32_t bits = 1u;
            for (int i = 0; i < int(sizeof(kDeviceInfoRenderFormats) / sizeof(kDeviceInfoRenderFormats[0])); ++i)
                bits |= DeviceInfoBit(caps.IsFormatSupported(kDeviceInfoRenderFormats[i], 0, 0), i + 1);
            // Bit 8 comes from a feature flag, not from the format table, and so is added after
            // the loop.
            return bits | DeviceInfoBit(caps.features.has3DAndArrayTextures, 8);
        }

        uint32_t DeviceInfoGraphicsFlags(const BuildSettings* build, const GraphicsCaps& caps)
        {
            const GraphicsFeatureCaps& f = caps.features;
            // This build's capability record has no sparse-texture and no load/store-hint flag:
            // bits 6 and 10 read false. Bit 4 carries random-write support; bits 20 and 21 the two
            // render-texture flags every device sets to a constant (mip-mapped render textures on,
            // mips on volume render textures not forbidden).
            const bool hasSparseTextures = false;
            const bool usesLoadStoreHints = false;
            // All four conditions must hold. The null test has to precede HasShadows, as the build
            // settings may be absent; shadows then read as false.
            const bool shadows = f.hasShadowSamplers && build != nullptr && build->HasShadows() && GraphicsCapsSupportShadows();
            // Each bit position is part of the reported format, so a new fact needs an unused bit
            // and the existing ones must stay put. Full and partial support are told apart: bit 1
            // needs npotSupport to be exactly 2, while bit 18 accepts any npotRenderSupport above
            // zero.
            return DeviceInfoBit(true, 0) | DeviceInfoBit(f.npotSupport == 2, 1) |
                   DeviceInfoBit((caps.shaderCaps & kShaderCapsCompute) != 0, 2) |
                   DeviceInfoBit((caps.shaderCaps & kShaderCapsInstancing) != 0, 3) | DeviceInfoBit(caps.hasRandomWrite, 4) |
                   DeviceInfoBit(f.hasShadowSamplers, 5) | DeviceInfoBit(hasSparseTextures, 6) |
                   DeviceInfoBit(f.vertexFormatSupport[1] != 0, 7) | DeviceInfoBit(f.vertexFormatSupport[4] != 0, 8) |
                   DeviceInfoBit(f.hasSRGB, 9) | DeviceInfoBit(usesLoadStoreHints, 10) | DeviceInfoBit(true, 11) |
                   DeviceInfoBit(f.hasTimerQuery, 12) | DeviceInfoBit(f.has3DTextures, 13) | DeviceInfoBit(true, 14) |
                   DeviceInfoBit(GetGfxThreadingMode() == kGfxThreadingModeThreaded, 15) |
                   DeviceInfoBit((caps.shaderCaps & kDeviceInfoShaderCaps2DArray) != 0, 16) |
                   DeviceInfoBit((caps.shaderCaps & kShaderCapsCubeArray) != 0, 17) | DeviceInfoBit(f.npotRenderSupport > 0, 18) |
                   DeviceInfoBit(DeviceInfoSupportsMotionVectors(), 19) | DeviceInfoBit(caps.hasMipMappedRenderTextures, 20) |
                   DeviceInfoBit(!caps.forbidsMipsOn3DRenderTextures, 21) | DeviceInfoBit(shadows, 22);
        }
    }

    // This answer also enters the change hash, as "0" or "1". A different answer changes the hash
    // and causes a new report.
    bool IsDeviceRootedOrJailbroken() { return false; }
    bool IsARKitAvailable() { return false; }
    bool IsHeadingAvailable() { return false; }
    bool IsMultiTouchEnabled() { return true; }
    bool GetDeviceGenerationFlag() { return false; }

    bool IsIPhone()
    {
        // The comparison is case-sensitive and covers the first six characters alone, so
        // "iPhone12,1" matches and "iphone" does not. A null model answers false.
        const char* model = systeminfo::GetDeviceModel();
        return model != nullptr && std::strncmp(model, "iPhone", 6) == 0;
    }

    // Reads the list line by line and takes the first usable "model name" line, so a machine with
    // several processors reports the first one's text. "model name\t: Foo CPU\n" becomes "Foo
    // CPU".
    core::string GetProcessorTypeString()
    {
        core::string description;
        FILE* file = std::fopen("/proc/cpuinfo", "r");
        if (file == nullptr)
            return description;
        // A read takes at most 511 characters, so a longer line arrives in several pieces, each of
        // which is tested as if it were a line.
        char line[512];
        size_t total = 0;
        // The limit is tested before a read, so the total may pass it by up to 511 bytes. It
        // bounds the loop when no line matches.
        while (total < kDeviceInfoCpuInfoLimit && std::fgets(line, sizeof(line), file) != nullptr)
        {
            total += std::strlen(line);
            if (std::strncmp(line, "model name", 10) != 0)
                continue;
            // A matching line without a colon has no value to take; the search goes on with the
            // next one.
            const char* colon = std::strchr(line, ':');
            if (colon == nullptr)
                continue;
            const char* begin = colon + 1;
            while (*begin == ' ' || *begin == '\t')
                ++begin;
            // Cuts the line end that fgets keeps, and trailing spaces. A value of blanks alone
            // shrinks to length 0 and gives an empty description.
            size_t length = std::strlen(begin);
            while (length > 0 && (begin[length - 1] == '\n' || begin[length - 1] == '\r' || begin[length - 1] == ' '))
                --length;
            description.assign(begin, length);
            // Leaves the loop instead of returning, so that the file is closed below on this path
            // too.
            break;
        }
        std::fclose(file);
        return description;
    }

    uint32_t GetProcessorCount()
    {
        // A zero or negative answer is reported as one processor, which also keeps a negative
        // count from turning into a huge unsigned one.
        const int64_t count = QueryGfxShell(GfxShellQuery::ProcessorCount);
        return count > 0 ? uint32_t(count) : 1u;
    }

    uint32_t ComputeDeviceInfoHash(const core::string& osVersion, const core::string& appVersion, const core::string& engineVersion,
                                   bool rooted, bool debugBuild, const core::string& vrDeviceName, const core::string& vrDeviceModel)
    {
        // The flags are written as 0 or 1. System "Linux", application "1.2", engine "5.0", not
        // rooted, a debug build and no VR device give "Linux1.25.001". The order and the format
        // must stay as they are, because the result is compared with a hash kept from earlier
        // launches.
        const core::string text = Format("%s%s%s%d%d%s%s", osVersion.c_str(), appVersion.c_str(), engineVersion.c_str(), rooted ? 1 : 0,
                                         debugBuild ? 1 : 0, vrDeviceName.c_str(), vrDeviceModel.c_str());
        return ComputeXXHash32(text.c_str(), text.size(), kDeviceInfoHashSeed);
    }

    // The texts are literals, so the pointer stays valid, and it is never null, which lets the
    // caller assign it straight to a string.
    const char* InstallModeToString(int32_t installMode)
    {
        switch (installMode)
        {
            case kInstallModeStore: return "store";
            case kInstallModeDevelopment: return "dev_release";
            case kInstallModeAdHoc: return "adhoc";
            case kInstallModeEnterprise: return "enterprise";
            case kInstallModeEditor: return "editor";
            default: return "";
        }
    }

    core::string StripDriverFromVersion(const core::string& version, const core::string& driver)
    {
        // An empty driver would be found at position 0; returning here makes that case explicit.
        if (driver.empty())
            return version;
        const size_t at = version.find(driver);
        // The character before the driver text goes too, and something must remain in front of it.
        // With driver "535.10", "4.6 535.10" has the match at 4 and becomes "4.6", while "v535.10"
        // has it at 1 and is returned whole.
        if (at == core::string::npos || at < 2)
            return version;
        core::string stripped = version.substr(0, at - 1);
        stripped += version.substr(at + driver.size());
        return stripped;
    }

    // Gathers what the change check needs and leaves the hardware and graphics members at their
    // defaults. An event that is to be queued in the full form needs CollectDeviceValues first.
    DeviceInfoEvent::DeviceInfoEvent() : CloudServiceEvent("deviceInfo", int32_t(CloudWebService::kQueuedEventWriteAtOnce))
    {
        osVersion = systeminfo::GetOperatingSystem();
        // Read afresh from the boot configuration, as the client's appInstall reads it.
        appVersion = ApplicationInfo().GetVersion();
        engineVersion = GetVeltoVersion();
        rooted = IsDeviceRootedOrJailbroken();
        // Without build settings the debug flag stays false and both lists stay empty. The lists
        // are not part of the hash, so a change in them alone does not cause a report.
        if (BuildSettings* build = GetBuildSettingsPtr())
        {
            debugBuild = build->IsDebugBuild();
            vrDevices = build->GetEnabledVRDevices();
            buildTags = build->GetBuildTags();
        }
        if (const IVRDevice* device = GetIVRDevice())
        {
            vrDeviceName = DeviceInfoText(device->GetDeviceName());
            vrDeviceModel = DeviceInfoText(device->GetDeviceModel());
        }
        // Must come last, since it hashes the members filled in above.
        deviceInfoHash = ComputeDeviceInfoHash(osVersion, appVersion, engineVersion, rooted, debugBuild, vrDeviceName, vrDeviceModel);
    }

    // Reads nothing from the device. The identifier must not be empty: WriteFields recognises this
    // form by it and would otherwise write the full form with default values.
    DeviceInfoEvent::DeviceInfoEvent(const core::string& identifier, bool trackingEnabled)
        : CloudServiceEvent("deviceInfo", int32_t(CloudWebService::kQueuedEventWriteAtOnce)), advertisingId(identifier), adsTracking(trackingEnabled)
    {
    }

    // Does not touch the hash members, so the hash computed by the constructor still describes the
    // event afterwards.
    void DeviceInfoEvent::CollectDeviceValues()
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const BuildSettings* build = GetBuildSettingsPtr();

        arPluginLoaded = IsARKitAvailable();
        model = DeviceInfoText(systeminfo::GetDeviceModel());
        deviceName = DeviceInfoText(systeminfo::GetDeviceName());
        cpu = GetProcessorTypeString();
        cpuCount = GetProcessorCount();
        cpuFrequency = 0;
        // Values that are not positive become 0 here and for the video memory and the dpi below,
        // because converting a negative float to unsigned is undefined. Fractions are dropped:
        // 96.5 dpi is reported as 96.
        const int32_t memory = systeminfo::GetPhysicalMemoryMB();
        ram = memory > 0 ? uint32_t(memory) : 0u;
        vram = caps.videoMemoryMB > 0.0f ? uint32_t(caps.videoMemoryMB) : 0u;
        const ScreenManager* screenManager = GetScreenManagerPtr();
        const int width = screenManager != nullptr ? screenManager->GetWidth() : 0;
        const int height = screenManager != nullptr ? screenManager->GetHeight() : 0;
        // Gives a text such as "1920 x 1080", or "0 x 0" without a screen manager.
        screen = Format("%u x %u", unsigned(width), unsigned(height));
        const float screenDpi = screenManager != nullptr ? screenManager->GetDPI() : 0.0f;
        dpi = screenDpi > 0.0f ? uint32_t(screenDpi) : 0u;
        language = GetSystemLanguageISOCode();
        sensors = DeviceInfoSensors();
        flags = DeviceInfoFlags(build, caps);

        ApplicationInfo info;
        appName = info.GetBundleIdentifier();
        appInstallMode = InstallModeToString(info.GetInstallMode());
        appInstallStore = info.GetInstallerName();
        if (build != nullptr)
            appBuildVersion = build->GetVersion();

        gfxDeviceId = caps.rendererID;
        gfxDeviceVendorId = caps.vendorID;
        gfxName = caps.rendererString;
        gfxVendor = caps.vendorString;
        // The driver text has to be set before the version, which is shortened by it on the next
        // line.
        gfxDriver = caps.gles.driverVersionText;
        gfxVersion = StripDriverFromVersion(caps.fixedVersionString, gfxDriver);
        gfxShader = uint32_t(caps.GetShaderLevel());
        // The renderer is asked for only once a graphics device exists; until then 0 is reported.
        gfxApi = IsGfxDeviceCreated() ? uint32_t(GetGfxDevice().GetRenderer()) : 0u;
        gfxTex = DeviceInfoTextureBits(caps);
        gfxRenderTargets = DeviceInfoRenderTargetBits(caps);
        gfxFlags = DeviceInfoGraphicsFlags(build, caps);
        maxTextureSize = caps.maxTextureSize;
        copyTextureSupport = uint32_t(caps.features.copyTextureSupport);
        maxCubemapSize = caps.maxCubeMapSize;
        renderTargetCount = caps.supportedRenderTargetCount;
    }

    void DeviceInfoEvent::WriteFields(JSONWrite& writer) const
    {
        // The base class writes its part first, in both forms.
        CloudServiceEvent::WriteFields(writer);
        // A non-empty identifier selects the short form, and the early return keeps the device
        // members out of it.
        if (!advertisingId.empty())
        {
            writer.Transfer(advertisingId, "adsid");
            writer.Transfer(adsTracking, "ads_tracking");
            return;
        }
        writer.Transfer(osVersion, "os_ver");
        writer.Transfer(appVersion, "app_ver");
        writer.Transfer(rooted, "rooted_jailbroken");
        writer.Transfer(debugBuild, "debug_build");
        // Optional members are left out when empty. The members from the hash onwards are written
        // even when they are empty or zero.
        if (!vrDeviceName.empty())
            writer.Transfer(vrDeviceName, "vr_device_name");
        if (!vrDeviceModel.empty())
            writer.Transfer(vrDeviceModel, "vr_device_model");
        if (!vrDevices.empty())
            writer.Transfer(vrDevices, "vr_devices");
        if (!buildTags.empty())
            writer.Transfer(buildTags, "build_tags");
        if (arPluginLoaded)
            writer.Transfer(arPluginLoaded, "ar_plugin_loaded");
        writer.Transfer(deviceInfoHash, "device_info_hash");
        writer.Transfer(model, "model");
        writer.Transfer(deviceName, "device_name");
        writer.Transfer(cpu, "cpu");
        writer.Transfer(cpuCount, "cpu_count");
        writer.Transfer(cpuFrequency, "cpu_freq");
        writer.Transfer(ram, "ram");
        writer.Transfer(vram, "vram");
        writer.Transfer(screen, "screen");
        writer.Transfer(dpi, "dpi");
        writer.Transfer(language, "lang");
        writer.Transfer(sensors, "sensors");
        writer.Transfer(flags, "flags");
        writer.Transfer(appName, "app_name");
        writer.Transfer(appInstallMode, "app_install_mode");
        writer.Transfer(appInstallStore, "app_install_store");
        writer.Transfer(appBuildVersion, "app_build_ver");
        writer.Transfer(gfxDeviceId, "gfx_device_id");
        writer.Transfer(gfxDeviceVendorId, "gfx_device_vendor_id");
        writer.Transfer(gfxName, "gfx_name");
        writer.Transfer(gfxVendor, "gfx_vendor");
        writer.Transfer(gfxVersion, "gfx_ver");
        writer.Transfer(gfxDriver, "gfx_driver");
        writer.Transfer(gfxShader, "gfx_shader");
        writer.Transfer(gfxApi, "gfx_api");
        writer.Transfer(gfxTex, "gfx_tex");
        writer.Transfer(gfxRenderTargets, "gfx_rt");
        writer.Transfer(gfxFlags, "gfx_flags");
        writer.Transfer(maxTextureSize, "max_texture_size");
        writer.Transfer(copyTextureSupport, "copy_texture_support");
        writer.Transfer(maxCubemapSize, "max_cubemap_size");
        writer.Transfer(renderTargetCount, "render_target_count");
    }

    // Copies the device's answers at once, so writing the event later does not need the device.
    // Without a device the defaults remain, and WriteFields leaves out every XR member.
    XRDeviceInfoEvent::XRDeviceInfoEvent() : CloudServiceEvent("xrDeviceInfo", int32_t(CloudWebService::kQueuedEventWriteAtOnce))
    {
        const IVRDevice* device = GetIVRDevice();
        if (device == nullptr)
            return;
        deviceName = DeviceInfoText(device->GetDeviceName());
        deviceModel = DeviceInfoText(device->GetDeviceModel());
        refreshRate = device->GetRefreshRate();
        playAreaDimension = device->GetPlayAreaDimension();
        trackedAreaDimension = device->GetTrackedAreaDimension();
        device->GetPlayAreaGeometry(playAreaGeometry);
        device->GetTrackedAreaGeometry(trackedAreaGeometry);
        renderScale = device->GetRenderScale();
        fieldOfView = device->GetFieldOfView();
        userIPD = device->GetUserIPD();
        mirrorMode = device->GetMirrorMode();
    }

    void XRDeviceInfoEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        if (!deviceName.empty())
            writer.Transfer(deviceName, "xr_device_name");
        if (!deviceModel.empty())
            writer.Transfer(deviceModel, "xr_device_model");
        // Zero stands for "no value" in the numeric members. The mirror mode uses -1 instead, so a
        // mode of 0 is still written.
        if (refreshRate != 0.0f)
            writer.Transfer(refreshRate, "vr_refresh_rate");
        if (!DeviceInfoIsZero(playAreaDimension))
            writer.Transfer(DeviceInfoVector(playAreaDimension), "vr_play_area_dimension");
        if (!DeviceInfoIsZero(trackedAreaDimension))
            writer.Transfer(DeviceInfoVector(trackedAreaDimension), "vr_tracked_area_dimension");
        DeviceInfoWriteGeometry(writer, playAreaGeometry, "vr_play_area_geometry");
        DeviceInfoWriteGeometry(writer, trackedAreaGeometry, "vr_tracked_area_geometry");
        if (renderScale != 0.0f)
            writer.Transfer(renderScale, "vr_render_scale");
        if (fieldOfView != 0.0f)
            writer.Transfer(fieldOfView, "vr_field_of_view");
        if (userIPD != 0.0f)
            writer.Transfer(userIPD, "vr_user_device_ipd");
        if (mirrorMode != -1)
            writer.Transfer(mirrorMode, "vr_device_mirror_mode");
    }

    // Two comparisons guard the report: the cache tells whether anything changed in this process,
    // and the stored hash whether the change is new since the last report. An ordinary second
    // launch passes the first and stops at the second, so nothing is queued. The new hash and
    // versions are set in the values in memory; this function does not save them.
    bool UpdateDeviceInfo(BasePersistentValues& values, DeviceInfoCache& cache, bool installedBefore, IConnectEventSink& sink)
    {
        DeviceInfoEvent deviceInfo;
        // The cache starts empty, and the engine version is never empty: the first check of a
        // process always finds a change.
        const bool changedInProcess = cache.osVersion != deviceInfo.osVersion || cache.appVersion != deviceInfo.appVersion ||
                                      cache.engineVersion != deviceInfo.engineVersion || cache.rooted != deviceInfo.rooted ||
                                      cache.debugBuild != deviceInfo.debugBuild;
        // The cache is refreshed before the hash is examined, so it also follows a state that
        // needs no report.
        cache.osVersion = deviceInfo.osVersion;
        cache.appVersion = deviceInfo.appVersion;
        cache.engineVersion = deviceInfo.engineVersion;
        cache.rooted = deviceInfo.rooted;
        cache.debugBuild = deviceInfo.debugBuild;

        uint32_t hash = values.appInfoHash;
        // The costlier gathering, which includes reading the processor list, happens only when
        // both comparisons find a difference.
        if (changedInProcess && deviceInfo.deviceInfoHash != values.appInfoHash)
        {
            deviceInfo.CollectDeviceValues();
            hash = deviceInfo.deviceInfoHash;
        }
        // Equal here means that either comparison found no change, as the local hash was then left
        // at the stored value.
        if (hash == values.appInfoHash)
            return false;
        values.appInfoHash = hash;

        bool updateSent = false;
        if (installedBefore)
        {
            // Must run before the stored versions are overwritten below. A version that did not
            // change is passed as empty: stored engine "5.0" and application "1.0" against current
            // "5.0" and "1.1" give an update with an empty engine version and "1.1".
            AppUpdateEvent update(values.engineVersion != deviceInfo.engineVersion ? deviceInfo.engineVersion : core::string(),
                                  values.appVersion != deviceInfo.appVersion ? deviceInfo.appVersion : core::string());
            // Both are empty when something else changed the hash, such as the operating system;
            // deviceInfo then goes out without an appUpdate.
            if (!update.engineVersion.empty() || !update.appVersion.empty())
            {
                sink.QueueConnectEvent(update, true);
                updateSent = true;
            }
        }
        sink.QueueConnectEvent(deviceInfo, true);
        // A first install stores the versions without an appUpdate, which gives the next launch
        // something to compare with.
        if (updateSent || !installedBefore)
        {
            values.engineVersion = deviceInfo.engineVersion;
            values.appVersion = deviceInfo.appVersion;
        }
        // Depends on the VR devices listed in the build, not on one being present, so the event
        // may carry no XR members.
        if (!deviceInfo.vrDevices.empty())
        {
            XRDeviceInfoEvent xrDeviceInfo;
            sink.QueueConnectEvent(xrDeviceInfo, true);
        }
        return true;
    }

    bool OnAdvertisingId(const core::string& identifier, bool trackingEnabled, const core::string& errorText, IConnectEventSink& sink)
    {
        // The test for an empty identifier also upholds what the short form of DeviceInfoEvent
        // requires.
        if (!errorText.empty() || identifier.empty())
            return false;
        DeviceInfoEvent event(identifier, trackingEnabled);
        sink.QueueConnectEvent(event, false);
        return true;
    }
}
}

namespace
{
    // The client's QueueEvent as the device check's sink.
    class ClientConnectEventSink : public VeltoEngine::Connect::IConnectEventSink
    {
    public:
        // Keeps a reference, so the sink must not outlive the client. Both users below create it
        // on the stack for a single call.
        explicit ClientConnectEventSink(VeltoConnectClient& client) : m_Client(client) {}
        void QueueConnectEvent(VeltoEngine::CloudWebService::CloudServiceEvent& event, bool force) override { m_Client.QueueEvent(event, force); }

    private:
        VeltoConnectClient& m_Client;
    };
}

void VeltoConnectClient::UpdateDeviceInfo(bool installedBefore)
{
    // The client keeps its own cache member, which is copied into the structure the check works
    // on. A field added to DeviceInfoCache has to be copied here in both directions.
    VeltoEngine::Connect::DeviceInfoCache cache;
    cache.osVersion = m_DeviceCache.osVersion;
    cache.appVersion = m_DeviceCache.appVersion;
    cache.engineVersion = m_DeviceCache.engineVersion;
    cache.rooted = m_DeviceCache.rooted;
    cache.debugBuild = m_DeviceCache.debugBuild;
    ClientConnectEventSink sink(*this);
    (void)VeltoEngine::Connect::UpdateDeviceInfo(m_PersistentValues, cache, installedBefore, sink);
    // Without copying back, each check would look like the first of the process and rest on the
    // stored hash alone.
    m_DeviceCache.osVersion = cache.osVersion;
    m_DeviceCache.appVersion = cache.appVersion;
    m_DeviceCache.engineVersion = cache.engineVersion;
    m_DeviceCache.rooted = cache.rooted;
    m_DeviceCache.debugBuild = cache.debugBuild;
}

void VeltoConnectClient::OnAdvertisingId(const core::string& identifier, bool trackingEnabled, const core::string& errorText)
{
    ClientConnectEventSink sink(*this);
    (void)VeltoEngine::Connect::OnAdvertisingId(identifier, trackingEnabled, errorText, sink);
}
