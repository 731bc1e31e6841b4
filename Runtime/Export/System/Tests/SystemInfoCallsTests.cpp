// Scripts read the device's facts through the managed SystemInfo members, which reach the shell's
// answers (here a stand-in shell; the player's own is shown by the player's process test).
#include <gtest/gtest.h>

#include <string>

#include "ManagedApi/CoreModule/SystemInfo.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Export/System/SystemInfoCalls.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    using Scope = ScopedServices<ExportSystemServices, GetExportSystemServices, InstallExportSystemServices>;

    // A global because the lambdas in StandInShell capture nothing. The version can therefore
    // change while the services are already installed.
    const char* g_Version = "6.1.0-test";

    // Starts from the current services and replaces seven entries, so the others keep the values
    // they had.
    ExportSystemServices StandInShell()
    {
        ExportSystemServices services = GetExportSystemServices();
        services.getSystemName = [] { return "Linux"; };
        // Reads the global at each call, so a later assignment to g_Version shows in the next
        // answer.
        services.getSystemVersion = [] { return g_Version; };
        services.getDeviceModel = [] { return "x86_64"; };
        services.getDeviceName = [] { return "velto-host"; };
        services.getVendorIdentifier = [] { return "0A1B2C3D-4E5F-4A7B-8C9D-0E1F2A3B4C5D"; };
        services.getPhysicalMemoryMB = [] { return int32_t(7936); };
        services.isGyroAvailable = [] { return true; };
        return services;
    }

    // "<null>" for a null string.
    std::string TextOf(managed::String* string)
    {
        if (string == nullptr)
            return "<null>";
        // The UTF-8 buffer has to be handed back through FreeText, so the text is copied into a
        // std::string before the release.
        char* text = managed::StringToUtf8(string);
        std::string copy(text);
        managed::FreeText(text);
        return copy;
    }

    class SystemInfoCallsTest : public testing::Test
    {
    protected:
        // Runs before each test of the fixture, so registration is repeated within one process.
        void SetUp() override { RegisterSystemInfoCalls(); }
    };
}

TEST_F(SystemInfoCallsTest, TheDeviceMembersAreTheShellsAnswers)
{
    // The scope comes before the first query, because the members ask the installed services.
    Scope scope(StandInShell());
    g_Version = "6.1.0-test";
    EXPECT_EQ("Linux 6.1.0-test", TextOf(VeltoEngine::SystemInfo_get_operatingSystem()));
    EXPECT_EQ("x86_64", TextOf(VeltoEngine::SystemInfo_get_deviceModel()));
    EXPECT_EQ("velto-host", TextOf(VeltoEngine::SystemInfo_get_deviceName()));
    EXPECT_EQ("0A1B2C3D-4E5F-4A7B-8C9D-0E1F2A3B4C5D", TextOf(VeltoEngine::SystemInfo_get_deviceUniqueIdentifier()));
    EXPECT_EQ(7936, VeltoEngine::SystemInfo_get_systemMemorySize());
    EXPECT_TRUE(VeltoEngine::SystemInfo_get_supportsGyroscope());
    // Constants on this platform: a handheld device of the family "other".
    EXPECT_EQ(1, VeltoEngine::SystemInfo_get_deviceType());
    EXPECT_EQ(0, VeltoEngine::SystemInfo_get_operatingSystemFamily());
    // A system without a version reads as its name alone.
    g_Version = nullptr;
    // The separating space goes with the version: the result is "Linux", not "Linux ".
    EXPECT_EQ("Linux", TextOf(VeltoEngine::SystemInfo_get_operatingSystem()));
    // The global outlives the test, so it is put back for whatever reads it next.
    g_Version = "6.1.0-test";
}

TEST_F(SystemInfoCallsTest, WithoutTheShellsAnswersTheFactsAreNullZeroAndFalse)
{
    ExportSystemServices none = GetExportSystemServices();
    // The entries themselves are null here, unlike the test above, where the version function
    // exists and returns null. Both cases have to be handled.
    none.getSystemName = none.getSystemVersion = none.getDeviceModel = none.getDeviceName = none.getVendorIdentifier = nullptr;
    none.getPhysicalMemoryMB = nullptr;
    none.isGyroAvailable = nullptr;
    Scope scope(none);
    // Without a system name the whole string is null, not empty; TextOf keeps the two apart.
    EXPECT_EQ("<null>", TextOf(VeltoEngine::SystemInfo_get_operatingSystem()));
    EXPECT_EQ("<null>", TextOf(VeltoEngine::SystemInfo_get_deviceModel()));
    EXPECT_EQ("<null>", TextOf(VeltoEngine::SystemInfo_get_deviceName()));
    EXPECT_EQ("<null>", TextOf(VeltoEngine::SystemInfo_get_deviceUniqueIdentifier()));
    EXPECT_EQ(0, VeltoEngine::SystemInfo_get_systemMemorySize());
    EXPECT_FALSE(VeltoEngine::SystemInfo_get_supportsGyroscope());
    // The device type stays 1 because it doesn't come from the shell's answers.
    EXPECT_EQ(1, VeltoEngine::SystemInfo_get_deviceType());
}
