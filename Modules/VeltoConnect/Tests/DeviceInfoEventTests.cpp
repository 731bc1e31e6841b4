// The device-information events: the change hash over its seven values, every member of
// "deviceInfo" from its source (a stand-in shell, build settings, screen and, for the graphics
// members, a real headless OpenGL ES device), the check that decides what a start sends, the VR
// device's event and the advertising identifier's short form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/VeltoConnect/ConnectEvents.h"
#include "Modules/VeltoConnect/ConnectValues.h"
#include "Modules/VeltoConnect/DeviceInfoEvent.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/MiscServices.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/AdsIdHandler.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/xxHash32.h"
#include "Testing/Harness/ScopedServices.h"

using namespace VeltoEngine::Connect;
using VeltoEngine::CloudWebService::CloudServiceEvent;

namespace
{
    // One queued event as plain text, so that it can be checked after the event object itself is
    // gone.
    struct DeviceRecorded
    {
        std::string name;
        bool force;
        std::string line;
    };

    class DeviceRecordingSink : public IConnectEventSink
    {
    public:
        // Overwrites the event's time with a fixed one, so whole lines can be compared as text,
        // and serializes at once because the reference need not outlive the call. An event named
        // "deviceInfo" becomes a line whose type is "analytics.deviceInfo.v1".
        void QueueConnectEvent(CloudServiceEvent& event, bool force) override
        {
            event.timestamp = 1700000000123ull;
            events.push_back({event.name.c_str(), force, VeltoEngine::CloudWebService::ToJson(event, 1, "analytics").c_str()});
        }
        std::vector<std::string> Names() const
        {
            std::vector<std::string> names;
            for (const DeviceRecorded& event : events)
                names.push_back(event.name);
            return names;
        }
        std::vector<DeviceRecorded> events;
    };

    // The member names of the line's "msg", in order.
    std::vector<std::string> DeviceMessageKeys(const std::string& line)
    {
        // A small scanner rather than the JSON reader, because the order of the members is what
        // the test checks. Depth 1 is the outer object and depth 2 the "msg" object, so
        // {"type":"a","msg":{"ts":1,"p":{"x":2}}} yields ts and p, while type, msg and x are left
        // out.
        std::vector<std::string> keys;
        int depth = 0;
        bool inString = false;
        std::string text;
        for (size_t i = 0; i < line.size(); ++i)
        {
            const char c = line[i];
            if (inString)
            {
                // Takes the escaped character as it stands and steps over it, so an escaped quote
                // does not end the string.
                if (c == '\\')
                    text += line[++i];
                else if (c == '"')
                {
                    inString = false;
                    // A string is a member name only if a colon follows its closing quote
                    // directly, which relies on the line being written without spaces there.
                    // String values and array elements are followed by a comma or a closing
                    // bracket and are skipped.
                    if (depth == 2 && i + 1 < line.size() && line[i + 1] == ':')
                        keys.push_back(text);
                }
                else
                    text += c;
                continue;
            }
            if (c == '"')
                inString = true, text.clear();
            else if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
        }
        return keys;
    }

    // Reads one member of "msg" as type T. The fallback comes back when "msg" or the member is
    // absent, so callers pass a value that differs from the one they expect; otherwise a missing
    // member would pass unnoticed.
    template<class T>
    T DeviceMember(const std::string& line, const char* name, T fallback)
    {
        JSONRead reader(line.c_str());
        T value = fallback;
        if (reader.BeginMember("msg", 0, "msg"))
        {
            reader.Transfer(value, name);
            reader.EndMember();
        }
        return value;
    }

    std::string DeviceText(const std::string& line, const char* name)
    {
        return DeviceMember(line, name, core::string("<none>")).c_str();
    }

    using DeviceShellScope = ScopedServices<ExportSystemServices, GetExportSystemServices, InstallExportSystemServices>;

    const char* g_DeviceSystemVersion = "6.1.0-test";

    ExportSystemServices DeviceStandInShell()
    {
        // Starts from a copy of the installed services, so the functions not replaced below keep
        // working.
        ExportSystemServices services = GetExportSystemServices();
        services.getSystemName = [] { return "Linux"; };
        services.getSystemVersion = [] { return g_DeviceSystemVersion; };
        services.getDeviceModel = [] { return "x86_64"; };
        services.getDeviceName = [] { return "velto-host"; };
        services.getPhysicalMemoryMB = [] { return int32_t(7936); };
        services.isGyroAvailable = [] { return true; };
        return services;
    }

    class DeviceScreen : public ScreenManager
    {
    public:
        int GetWidth() const override { return 1280; }
        int GetHeight() const override { return 720; }
        // The fraction shows how the value is converted: the event reports 326, so it is cut off
        // and not rounded to 327.
        float GetDPI() const override { return 326.7f; }
    };

    // An active headset with a value for every query, chosen so that the fields can be told apart
    // in the event's line. The play area has two corner points, enough to show that the geometry
    // is written as an array in order.
    class DeviceVRDouble : public IVRDevice
    {
    public:
        bool GetActive() const override { return true; }
        const char* GetDeviceName() const override { return "Headset"; }
        const char* GetDeviceModel() const override { return "H1"; }
        float GetRefreshRate() const override { return 90.0f; }
        VRDeviceVector3 GetPlayAreaDimension() const override { return VRDeviceVector3{2.0f, 0.0f, 3.0f}; }
        void GetPlayAreaGeometry(dynamic_array<VRDeviceVector3>& points) const override
        {
            points.clear();
            points.push_back(VRDeviceVector3{1.0f, 0.0f, 1.5f});
            points.push_back(VRDeviceVector3{-1.0f, 0.0f, 1.5f});
        }
        float GetRenderScale() const override { return 1.5f; }
        int32_t GetMirrorMode() const override { return 0; }
    };

    // A stand-in shell and application identity, and build settings in their slot.
    class DeviceInfoTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The application's version and identifier are read from the boot configuration. The
            // "1.2" here is the version that goes into the hash and "app_ver"; the "5.6" given to
            // the build settings below is a separate value, reported as "app_build_ver".
            GetGlobalBootConfig().Set("bundle-short-version", "1.2");
            GetGlobalBootConfig().Set("bundle-identifier", "com.example.runner");
            build = CreateObjectOfType<BuildSettings>();
            ASSERT_NE(nullptr, build);
            // The debug switch is part of the hash, so it is set explicitly and the expected hash
            // text can end in a known digit.
            build->SetSwitch(BuildSettings::kIsDebugBuild, false);
            build->SetVersion(core::string("5.6"));
            SetManagerInSlot(kBuildSettingsSlot, build);
        }
        void TearDown() override
        {
            // Tests install a VR double that lives on their own stack, so the global pointer must
            // not be carried into the next test. The slot is likewise emptied before the build
            // settings it points at are deleted.
            SetIVRDevice(nullptr);
            SetManagerInSlot(kBuildSettingsSlot, nullptr);
            DeleteEngineObject(build);
            GetGlobalBootConfig().Clear();
        }

        DeviceShellScope shell{DeviceStandInShell()};
        BuildSettings* build = nullptr;
        DeviceRecordingSink sink;
    };

    // The expected hashes are computed here from plain text with this seed, so it has to equal the
    // one ComputeDeviceInfoHash uses.
    const uint32_t kDeviceHashSeed = 0x8f37154bu;

    uint32_t DeviceHashOf(const std::string& text) { return ComputeXXHash32(text.c_str(), text.size(), kDeviceHashSeed); }
}

TEST_F(DeviceInfoTest, TheHashIsXxHash32OfTheSevenValuesInTheirOrder)
{
    DeviceInfoEvent plain;
    EXPECT_EQ("Linux 6.1.0-test", std::string(plain.osVersion.c_str()));
    // The values are joined without separators: system "Linux 6.1.0-test", application "1.2",
    // engine "2018.1.4f1", then the two flags as "0" and "0". The VR device's name and model come
    // last and add nothing when there is no device.
    EXPECT_EQ(DeviceHashOf("Linux 6.1.0-test1.22018.1.4f100"), plain.deviceInfoHash);

    // Turns the second flag to 1, which shows that the debug switch is the later of the two, and
    // adds "Headset" and "H1" at the end.
    build->SetSwitch(BuildSettings::kIsDebugBuild, true);
    DeviceVRDouble vr;
    SetIVRDevice(&vr);
    DeviceInfoEvent withDevice;
    EXPECT_EQ(DeviceHashOf("Linux 6.1.0-test1.22018.1.4f101HeadsetH1"), withDevice.deviceInfoHash);
    // Calling the function with the same seven values must give the hash the event computed for
    // itself, which ties the event's sources to the order of the arguments.
    EXPECT_EQ(ComputeDeviceInfoHash(core::string("Linux 6.1.0-test"), core::string("1.2"), core::string("2018.1.4f1"), false, true,
                                    core::string("Headset"), core::string("H1")),
              withDevice.deviceInfoHash);
}

TEST_F(DeviceInfoTest, TheCheckSendsWhatChangedSinceTheStoredHash)
{
    // installed before, stored versions, the hash stored: the events sent and the versions kept.
    const uint32_t current = DeviceInfoEvent().deviceInfoHash;
    // Each row is one start of the application. Versions that differ from the running ones
    // "2018.1.4f1" and "1.2" call for an appUpdate, but not on a first install, where the empty
    // stored versions differ as well. A stored hash of 1 serves as one that does not match the
    // current hash.
    const struct
    {
        const char* title;
        bool installedBefore;
        const char* storedEngine;
        const char* storedApp;
        uint32_t storedHash;
        std::vector<std::string> sent;
        const char* updateLine;  // the appUpdate's members, or null
        const char* keptEngine;
        const char* keptApp;
    } cases[] = {
        {"first install", false, "", "", 0, {"deviceInfo"}, nullptr, "2018.1.4f1", "1.2"},
        {"nothing changed", true, "2018.1.4f1", "1.2", current, {}, nullptr, "2018.1.4f1", "1.2"},
        {"application updated", true, "2018.1.4f1", "1.1", 1, {"appUpdate", "deviceInfo"}, "\"app_ver\":\"1.2\"", "2018.1.4f1", "1.2"},
        {"engine updated", true, "2017.4.1f1", "1.2", 1, {"appUpdate", "deviceInfo"}, "\"velto_ver\":\"2018.1.4f1\"", "2018.1.4f1", "1.2"},
        {"both updated", true, "2017.4.1f1", "1.1", 1, {"appUpdate", "deviceInfo"}, "\"velto_ver\":\"2018.1.4f1\",\"app_ver\":\"1.2\"", "2018.1.4f1", "1.2"},
        {"only the system changed", true, "2018.1.4f1", "1.2", 1, {"deviceInfo"}, nullptr, "2018.1.4f1", "1.2"},
    };
    for (const auto& c : cases)
    {
        PersistentValues values;
        values.engineVersion = c.storedEngine;
        values.appVersion = c.storedApp;
        values.appInfoHash = c.storedHash;
        DeviceInfoCache cache;
        DeviceRecordingSink recorded;
        // The result tells whether anything was sent, so it has to agree with the list of events
        // being non-empty.
        EXPECT_EQ(!c.sent.empty(), UpdateDeviceInfo(values, cache, c.installedBefore, recorded)) << c.title;
        EXPECT_EQ(c.sent, recorded.Names()) << c.title;
        // Both kinds of event are queued with force, unlike the advertising identifier's event
        // further down.
        for (const DeviceRecorded& event : recorded.events)
            EXPECT_TRUE(event.force) << c.title;
        // The appUpdate precedes the deviceInfo, so it is the first event. It names just the
        // versions that changed, the engine before the application: with 2017.4.1f1 and 1.1 stored
        // both appear, with 1.1 alone only "app_ver".
        if (c.updateLine != nullptr && !recorded.events.empty())
            EXPECT_EQ(std::string(R"({"type":"analytics.appUpdate.v1","msg":{"ts":1700000000123,)") + c.updateLine + "}}",
                      recorded.events[0].line)
                << c.title;
        // Whatever was sent, the stored values end up describing the running application. This is
        // what keeps the next start from reporting the same change again.
        EXPECT_EQ(current, values.appInfoHash) << c.title;
        EXPECT_EQ(c.keptEngine, std::string(values.engineVersion.c_str())) << c.title;
        EXPECT_EQ(c.keptApp, std::string(values.appVersion.c_str())) << c.title;

        // A second check in the same process finds nothing new.
        DeviceRecordingSink again;
        // Uses the values and cache the first check left behind and now passes true for installed
        // before, as a later start would, even in the first install row.
        EXPECT_FALSE(UpdateDeviceInfo(values, cache, true, again)) << c.title;
        EXPECT_TRUE(again.events.empty()) << c.title;
    }
}

TEST_F(DeviceInfoTest, ASystemUpdateWithinTheProcessIsReportedAtTheNextStart)
{
    PersistentValues values;
    DeviceInfoCache cache;
    EXPECT_TRUE(UpdateDeviceInfo(values, cache, false, sink));
    // The same values and cache go into the second check, so a changed hash can come only from the
    // system version being read again. Neither the engine nor the application version changed,
    // hence a second deviceInfo and no appUpdate.
    g_DeviceSystemVersion = "6.2.0-test";
    EXPECT_TRUE(UpdateDeviceInfo(values, cache, true, sink));
    // Restored before the results are examined, since other tests expect the 6.1.0 text in their
    // hashes.
    g_DeviceSystemVersion = "6.1.0-test";
    EXPECT_EQ((std::vector<std::string>{"deviceInfo", "deviceInfo"}), sink.Names());
    EXPECT_EQ("Linux 6.2.0-test", DeviceText(sink.events[1].line, "os_ver"));
}

TEST_F(DeviceInfoTest, WithoutAVRDeviceThereIsNoXRDeviceInfoAndNoVRMembers)
{
    PersistentValues values;
    DeviceInfoCache cache;
    EXPECT_TRUE(UpdateDeviceInfo(values, cache, false, sink));
    ASSERT_EQ((std::vector<std::string>{"deviceInfo"}), sink.Names());
    for (const char* absent : {"vr_device_name", "vr_device_model", "vr_devices", "ar_plugin_loaded"})
        EXPECT_EQ("<none>", DeviceText(sink.events[0].line, absent)) << absent;

    // A build that lists VR devices reports the device after the device information.
    DeviceVRDouble vr;
    SetIVRDevice(&vr);
    build->GetEnabledVRDevices().push_back(core::string("mock"));
    // New values and a new cache make this a first install again; with the earlier ones the
    // outcome would depend on what the first check stored.
    PersistentValues later;
    DeviceInfoCache laterCache;
    DeviceRecordingSink withDevice;
    EXPECT_TRUE(UpdateDeviceInfo(later, laterCache, false, withDevice));
    ASSERT_EQ((std::vector<std::string>{"deviceInfo", "xrDeviceInfo"}), withDevice.Names());
    EXPECT_EQ("Headset", DeviceText(withDevice.events[0].line, "vr_device_name"));
    EXPECT_EQ("H1", DeviceText(withDevice.events[0].line, "vr_device_model"));
    EXPECT_NE(std::string::npos, withDevice.events[0].line.find("\"vr_devices\":[\"mock\"]"));
    EXPECT_TRUE(withDevice.events[1].force);
    // The whole line is compared because the layout matters too: members in this order, whole
    // floats written with ".0", vectors as objects with x, y and z, and the mirror mode as an
    // integer that is sent even when it is 0.
    EXPECT_EQ(R"({"type":"analytics.xrDeviceInfo.v1","msg":{"ts":1700000000123,"xr_device_name":"Headset","xr_device_model":"H1",)"
              R"("vr_refresh_rate":90.0,"vr_play_area_dimension":{"x":2.0,"y":0.0,"z":3.0},)"
              R"("vr_play_area_geometry":[{"x":1.0,"y":0.0,"z":1.5},{"x":-1.0,"y":0.0,"z":1.5}],"vr_render_scale":1.5,)"
              R"("vr_device_mirror_mode":0}})",
              withDevice.events[1].line);
    EXPECT_EQ(2, XRDeviceInfoEvent().queueFlags);

    // Listed devices without a device: the event carries nothing but its time.
    SetIVRDevice(nullptr);
    // No sink is involved here, so the time is set by hand. With no device the members are omitted
    // instead of being sent as zeros, which could be mistaken for measured values.
    XRDeviceInfoEvent empty;
    empty.timestamp = 5;
    EXPECT_EQ(R"({"type":"analytics.xrDeviceInfo.v1","msg":{"ts":5}})", std::string(VeltoEngine::CloudWebService::ToJson(empty, 1, "analytics").c_str()));
}

TEST_F(DeviceInfoTest, TheAdvertisingIdentifierIsSentAloneOnlyWithoutAnError)
{
    // An identifier is sent only when it is non-empty and the error text is empty. The second row
    // has an identifier with an error and the third has neither, and both send nothing; the
    // tracking value does not change that.
    const struct
    {
        const char* identifier;
        bool tracking;
        const char* error;
        const char* line;  // null: nothing sent
    } cases[] = {
        {"", false, "not available", nullptr},
        {"6D92078A-8246-4BA4-AE5B-76104861E7DC", true, "not available", nullptr},
        {"", true, "", nullptr},
        {"6D92078A-8246-4BA4-AE5B-76104861E7DC", true, "",
         R"({"type":"analytics.deviceInfo.v1","msg":{"ts":1700000000123,"adsid":"6D92078A-8246-4BA4-AE5B-76104861E7DC","ads_tracking":true}})"},
    };
    for (const auto& c : cases)
    {
        DeviceRecordingSink recorded;
        // The return value follows the same rule as the sink: true exactly when an event was
        // queued.
        EXPECT_EQ(c.line != nullptr, OnAdvertisingId(core::string(c.identifier), c.tracking, core::string(c.error), recorded));
        if (c.line == nullptr)
        {
            EXPECT_TRUE(recorded.events.empty()) << c.identifier << "|" << c.error;
            continue;
        }
        ASSERT_EQ(1u, recorded.events.size());
        EXPECT_FALSE(recorded.events[0].force);  // waits for the running state
        EXPECT_EQ(c.line, recorded.events[0].line);
    }

    // This platform's provider answers at once, with the error: nothing is sent.
    struct Forward : IAdsIdListener
    {
        // Passes the provider's answer on to the function under test, as a real listener would,
        // and counts the answers. Without the count, an empty sink could also mean that the
        // provider never replied.
        explicit Forward(IConnectEventSink& to) : sink(to) {}
        void OnAdsIdRetrieved(const core::string& identifier, bool trackingEnabled, const core::string& errorText) override
        {
            ++calls;
            (void)OnAdvertisingId(identifier, trackingEnabled, errorText, sink);
        }
        IConnectEventSink& sink;
        int calls = 0;
    } forward(sink);
    ASSERT_NE(nullptr, GetAdsIdHandler());
    GetAdsIdHandler()->RequestAdsId(&forward);
    // Checked directly after the request, so it holds only if the listener was called before
    // RequestAdsId returned. The listener is a local object and must not be called after this test
    // ends.
    EXPECT_EQ(1, forward.calls);
    EXPECT_EQ("not available", std::string(GetAdsIdHandler()->GetErrorText().c_str()));
    EXPECT_TRUE(sink.events.empty());
}

TEST(DeviceInfoText, InstallModesAndTheDriverTextInTheVersion)
{
    // Modes 1 to 5 have a name; 0 and the values just outside the range, 6 and -1, give empty text
    // rather than a null pointer.
    const struct
    {
        int32_t mode;
        const char* text;
    } modes[] = {{0, ""}, {1, "store"}, {2, "dev_release"}, {3, "adhoc"}, {4, "enterprise"}, {5, "editor"}, {6, ""}, {-1, ""}};
    for (const auto& m : modes)
        EXPECT_STREQ(m.text, InstallModeToString(m.mode)) << m.mode;

    // The driver text is removed together with the one character before it. In "OpenGL ES 3.2 Mesa
    // 22.3.6" the driver starts at position 19, so positions 18 to 24 go and no trailing space is
    // left. An empty driver, or one that does not occur, leaves the version as it was.
    const struct
    {
        const char* version;
        const char* driver;
        const char* result;
    } versions[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "22.3.6", "OpenGL ES 3.2 Mesa"},
        {"OpenGL ES 3.0 V1.2 build", "V1.2", "OpenGL ES 3.0 build"},
        {"22.3.6 OpenGL", "22.3.6", "22.3.6 OpenGL"},  // at position 0: kept
        {"x22 OpenGL", "22", "x22 OpenGL"},            // at position 1: kept
        {"ab22", "22", "a"},                           // at position 2: removed with the character before
        {"OpenGL ES 3.2", "", "OpenGL ES 3.2"},
        {"OpenGL ES 3.2", "Mesa", "OpenGL ES 3.2"},
    };
    for (const auto& v : versions)
        EXPECT_EQ(v.result, std::string(StripDriverFromVersion(core::string(v.version), core::string(v.driver)).c_str())) << v.version;
}

namespace
{
    // The device information of a process with a real OpenGL ES 3 device on a headless Mesa
    // context, a screen and a system language.
    class DeviceInfoMesaTest : public DeviceInfoTest
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes first, since the events read its build settings and boot
            // configuration. The EGL layer and the capabilities are set up before the device is
            // created, and the capabilities then hold what the tests compare against.
            DeviceInfoTest::SetUp();
            InstallEGLLayer();
            InitializeGraphicsCaps();
            device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
            // Skipping ends SetUp here and the test body does not run, but TearDown still does,
            // with the device null and no screen manager or language installed.
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            SetGfxDeviceForTests(device);
            // The fixture keeps no pointer to the screen; it is given up through
            // ReleaseScreenManager in TearDown.
            InitializeScreenManager(new DeviceScreen());
            MiscServices misc = GetMiscServices();
            misc.getSystemLanguage = [] { return int32_t(kSystemLanguageEnglish); };
            InstallMiscServices(misc);
        }
        // Undoes SetUp in reverse order: the language and the screen first, then the device, and
        // the base fixture last.
        void TearDown() override
        {
            ResetMiscServices();
            ReleaseScreenManager();
            if (device != nullptr)
            {
                // The global pointer is cleared before the device is deleted, and the display is
                // shut down only once the device that used it is gone.
                SetGfxDeviceForTests(nullptr);
                VELTO_DELETE(device, kMemGfxDevice);
                ShutdownDisplayForGLES();
            }
            // Cleans up and initializes the capabilities again, so later tests start from fresh
            // values and not from what this device detected.
            CleanupGraphicsCaps();
            InitializeGraphicsCaps();
            DeviceInfoTest::TearDown();
        }

        GfxDevice* device = nullptr;
    };

    // Bits count from 0 at the low end; the unsigned 1 keeps bit 31 well defined.
    bool DeviceBit(uint32_t bits, int bit) { return (bits & (1u << bit)) != 0; }
}

TEST_F(DeviceInfoMesaTest, EveryMemberComesInItsOrderFromItsSource)
{
    build->GetBuildTags().push_back(core::string("beta"));
    build->GetBuildTags().push_back(core::string("eu"));
    PersistentValues values;
    DeviceInfoCache cache;
    // Stops the test if nothing was sent, because everything below reads the first event.
    ASSERT_TRUE(UpdateDeviceInfo(values, cache, false, sink));
    ASSERT_EQ(1u, sink.events.size());
    const std::string line = sink.events[0].line;
    EXPECT_EQ(2, DeviceInfoEvent().queueFlags);

    // Pins both the set and the order of the members. No VR device is installed and the build
    // lists none, so no VR member appears, and the advertising identifier is absent because it
    // travels in an event of its own.
    EXPECT_EQ((std::vector<std::string>{"ts", "os_ver", "app_ver", "rooted_jailbroken", "debug_build", "build_tags", "device_info_hash",
                                        "model", "device_name", "cpu", "cpu_count", "cpu_freq", "ram", "vram", "screen", "dpi", "lang",
                                        "sensors", "flags", "app_name", "app_install_mode", "app_install_store", "app_build_ver",
                                        "gfx_device_id", "gfx_device_vendor_id", "gfx_name", "gfx_vendor", "gfx_ver", "gfx_driver",
                                        "gfx_shader", "gfx_api", "gfx_tex", "gfx_rt", "gfx_flags", "max_texture_size",
                                        "copy_texture_support", "max_cubemap_size", "render_target_count"}),
              DeviceMessageKeys(line));

    // The device and the application.
    EXPECT_EQ("Linux 6.1.0-test", DeviceText(line, "os_ver"));
    EXPECT_EQ("1.2", DeviceText(line, "app_ver"));
    // The fallback is true so that an absent member fails; the numbers below use fallbacks such as
    // 1, 99 or -1 for the same reason.
    EXPECT_FALSE(DeviceMember(line, "rooted_jailbroken", true));
    EXPECT_FALSE(DeviceMember(line, "debug_build", true));
    EXPECT_NE(std::string::npos, line.find("\"build_tags\":[\"beta\",\"eu\"]"));
    // The hash sent is the one worked out for a build without debugging and without a VR device,
    // so the line and the stored value can be compared.
    EXPECT_EQ(DeviceHashOf("Linux 6.1.0-test1.22018.1.4f100"), DeviceMember(line, "device_info_hash", 0u));
    EXPECT_EQ("x86_64", DeviceText(line, "model"));
    EXPECT_EQ("velto-host", DeviceText(line, "device_name"));
    EXPECT_EQ(std::string(GetProcessorTypeString().c_str()), DeviceText(line, "cpu"));
    // Counts and names that depend on the machine are compared with the same queries the engine
    // offers, not with constants.
    EXPECT_EQ(uint32_t(QueryGfxShell(GfxShellQuery::ProcessorCount)), DeviceMember(line, "cpu_count", 0u));
    EXPECT_EQ(0u, DeviceMember(line, "cpu_freq", 1u));
    EXPECT_EQ(7936u, DeviceMember(line, "ram", 0u));
    EXPECT_EQ("1280 x 720", DeviceText(line, "screen"));
    // The screen's 326.7 arrives as a whole number with the fraction dropped.
    EXPECT_EQ(326u, DeviceMember(line, "dpi", 0u));
    EXPECT_EQ("en", DeviceText(line, "lang"));
    // Gyroscope, the three fixed bits and multiple touch; no heading, no iPhone, generation 0.
    EXPECT_EQ(0x97u, DeviceMember(line, "sensors", 0u));
    EXPECT_EQ("com.example.runner", DeviceText(line, "app_name"));
    EXPECT_EQ("store", DeviceText(line, "app_install_mode"));
    EXPECT_EQ("Apple Store", DeviceText(line, "app_install_store"));
    EXPECT_EQ("5.6", DeviceText(line, "app_build_ver"));

    // The graphics members: what the device detected on Mesa.
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(uint32_t(kGfxRendererOpenGLES3x), DeviceMember(line, "gfx_api", 0u));
    EXPECT_EQ(std::string(caps.rendererString.c_str()), DeviceText(line, "gfx_name"));
    EXPECT_EQ(std::string(caps.vendorString.c_str()), DeviceText(line, "gfx_vendor"));
    EXPECT_EQ(caps.rendererID, DeviceMember(line, "gfx_device_id", -1));
    EXPECT_EQ(caps.vendorID, DeviceMember(line, "gfx_device_vendor_id", -1));
    const std::string driver = DeviceText(line, "gfx_driver");
    const std::string version = DeviceText(line, "gfx_ver");
    // GL_VERSION "OpenGL ES 3.2 Mesa 22.3.6": the driver word "Mesa" and the space before it go.
    const std::string fullVersion = caps.fixedVersionString.c_str();
    EXPECT_EQ(std::string(caps.gles.driverVersionText.c_str()), driver);
    ASSERT_FALSE(driver.empty());
    // Guards the next line: if the driver text were not found, erase would get a position past the
    // end and throw.
    ASSERT_NE(std::string::npos, fullVersion.find(" " + driver));
    // Rebuilds the expected text independently of the event. With driver "Mesa" in "OpenGL ES 3.2
    // Mesa 22.3.6", the five characters from position 13 go, leaving "OpenGL ES 3.2 22.3.6".
    EXPECT_EQ(std::string(fullVersion).erase(fullVersion.find(" " + driver), driver.size() + 1), version);
    EXPECT_EQ(std::string::npos, version.find(driver));
    EXPECT_EQ(0u, version.find("OpenGL ES 3."));
    EXPECT_EQ(uint32_t(caps.GetShaderLevel()), DeviceMember(line, "gfx_shader", 0u));
    // Equality with the capabilities alone would also hold if both were 0, so lower bounds like
    // this one show that the device really filled them in.
    EXPECT_GE(DeviceMember(line, "gfx_shader", 0u), 35u);
    EXPECT_EQ(caps.maxTextureSize, DeviceMember(line, "max_texture_size", 0));
    EXPECT_GE(DeviceMember(line, "max_texture_size", 0), 2048);
    EXPECT_EQ(caps.maxCubeMapSize, DeviceMember(line, "max_cubemap_size", 0));
    EXPECT_GE(DeviceMember(line, "render_target_count", 0), 4);
    EXPECT_EQ(uint32_t(caps.features.copyTextureSupport), DeviceMember(line, "copy_texture_support", 99u));
    EXPECT_EQ(uint32_t(caps.videoMemoryMB), DeviceMember(line, "vram", 99999u));

    const uint32_t tex = DeviceMember(line, "gfx_tex", 0u);
    EXPECT_TRUE(DeviceBit(tex, 0));
    EXPECT_FALSE(DeviceBit(tex, 4));
    // The texture bits occupy positions 0 to 9, and nothing may be set above them.
    EXPECT_EQ(0u, tex >> 10);
    const uint32_t rt = DeviceMember(line, "gfx_rt", 0u);
    EXPECT_TRUE(DeviceBit(rt, 0));
    EXPECT_TRUE(DeviceBit(rt, 8));  // ES 3 has volume and array textures
    // The render target bits end at position 8, one earlier than the texture bits.
    EXPECT_EQ(0u, rt >> 9);

    // ES 3: full non-power-of-two support, instancing, comparison samplers, half-float vertex
    // data, sRGB, volume textures, image effects and shadows (the build has them); the fixed bits.
    const uint32_t gfx = DeviceMember(line, "gfx_flags", 0u);
    // Bits 4, 12, 16 and 19 are in neither list nor checked below, so this test makes no statement
    // about them.
    for (int bit : {0, 1, 3, 5, 7, 8, 9, 11, 13, 14, 18, 20, 21, 22})
        EXPECT_TRUE(DeviceBit(gfx, bit)) << "gfx_flags bit " << bit;
    for (int bit : {6, 10})
        EXPECT_FALSE(DeviceBit(gfx, bit)) << "gfx_flags bit " << bit;
    // Bits 2, 15 and 17 depend on the context and the threading mode, so they are compared with
    // the detected state instead of a fixed value.
    EXPECT_EQ((caps.shaderCaps & kShaderCapsCompute) != 0, DeviceBit(gfx, 2));
    EXPECT_EQ(GetGfxThreadingMode() == kGfxThreadingModeThreaded, DeviceBit(gfx, 15));
    EXPECT_EQ((caps.shaderCaps & kShaderCapsCubeArray) != 0, DeviceBit(gfx, 17));
    EXPECT_EQ(0u, gfx >> 23);

    // Build settings exist; no professional version, no publishing rights; the fixed bits; native
    // depth textures and shadow comparison on ES 3.
    EXPECT_EQ(1u | (1u << 3) | (1u << 6) | (1u << 11) | (1u << 24) | (1u << 25) | (1u << 30) | (1u << 31), DeviceMember(line, "flags", 0u));

    // Without build settings the flags say so, and the shadow bit needs them.
    SetManagerInSlot(kBuildSettingsSlot, nullptr);
    // A new event is needed because the earlier one gathered its values while the build settings
    // were in their slot. Compared with the flags above, bits 0 and 3 are gone and the other six
    // stay.
    DeviceInfoEvent withoutBuild;
    // Constructing the event alone is not enough here: the flags and the build version are
    // examined after this call has collected them.
    withoutBuild.CollectDeviceValues();
    EXPECT_EQ((1u << 6) | (1u << 11) | (1u << 24) | (1u << 25) | (1u << 30) | (1u << 31), withoutBuild.flags);
    EXPECT_FALSE(DeviceBit(withoutBuild.gfxFlags, 22));
    EXPECT_TRUE(withoutBuild.appBuildVersion.empty());
    SetManagerInSlot(kBuildSettingsSlot, build);
}

TEST_F(DeviceInfoTest, WithoutScreenOrDeviceTheScreenIsZeroAndTheApiNone)
{
    // A screen manager left over from another test would make the zeros below meaningless, so its
    // absence is checked first.
    ASSERT_EQ(nullptr, GetScreenManagerPtr());
    DeviceInfoEvent event;
    event.CollectDeviceValues();
    // The text is still formed without a screen, with zeros in place of the sizes.
    EXPECT_EQ("0 x 0", std::string(event.screen.c_str()));
    EXPECT_EQ(0u, event.dpi);
    // The fixture does not control whether the process already has a graphics device, so the value
    // 0 is expected only when there is none.
    if (!IsGfxDeviceCreated())
        EXPECT_EQ(0u, event.gfxApi);
}
