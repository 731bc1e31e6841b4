/*
 * Takes the advertising identifier handler and the application information through their life
 * between the initialisation and cleanup passes. The fixture runs the first pass before a test
 * body and the second after it, so GetAdsIdHandler and GetApplicationInfo answer objects inside a
 * body. A listener records its notifications as text, and the application's answers are steered
 * through the global boot configuration, which outlives both objects and is therefore emptied
 * separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Utilities/AdsIdHandler.h"
#include "Runtime/Utilities/ApplicationInfo.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    class RecordingListener : public IAdsIdListener
    {
    public:
        void OnAdsIdRetrieved(const core::string& identifier, bool trackingEnabled, const core::string& errorText) override
        {
            // One entry per notification: identifier, "on" or "off", error text. An empty
            // identifier with tracking off gives "|off|not available".
            calls.push_back(std::string(identifier.c_str()) + "|" + (trackingEnabled ? "on" : "off") + "|" + errorText.c_str());
        }
        std::vector<std::string> calls;
    };

    class ApplicationServicesTest : public ::testing::Test
    {
    protected:
        void SetUp() override { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
        void TearDown() override
        {
            RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
            GetGlobalBootConfig().Clear();
        }
    };
}

TEST_F(ApplicationServicesTest, BothObjectsLiveExactlyBetweenTheInitialisationAndCleanupPasses)
{
    EXPECT_NE(nullptr, GetAdsIdHandler());
    EXPECT_NE(nullptr, GetApplicationInfo());
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_EQ(nullptr, GetAdsIdHandler());
    EXPECT_EQ(nullptr, GetApplicationInfo());
    // TearDown runs the cleanup pass again, so the body first restores the initialised state.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_NE(nullptr, GetAdsIdHandler());
}

TEST_F(ApplicationServicesTest, WithoutAnAdvertisingIdentifierEveryRequestNotifiesItsListenersOnceWithTheErrorNotAvailable)
{
    AdsIdHandler& handler = *GetAdsIdHandler();
    RecordingListener first, second;
    handler.AddListener(&second);  // queued earlier, notified with the next request
    handler.RequestAdsId(&first);
    EXPECT_EQ(0u, handler.GetQueuedListenerCount());
    // The first request took second off the queue, so this one reaches first alone: two calls for
    // first, one for second.
    handler.RequestAdsId(&first);
    EXPECT_EQ(0u, handler.GetQueuedListenerCount());

    EXPECT_EQ((std::vector<std::string>{ "|off|not available", "|off|not available" }), first.calls);
    EXPECT_EQ((std::vector<std::string>{ "|off|not available" }), second.calls);
    EXPECT_TRUE(handler.GetIdentifier().empty());
    EXPECT_FALSE(handler.IsTrackingEnabled());
    EXPECT_EQ("not available", std::string(handler.GetErrorText().c_str()));
}

TEST_F(ApplicationServicesTest, ListenersStillQueuedAtCleanupAreDroppedWithoutNotification)
{
    RecordingListener listener;
    GetAdsIdHandler()->AddListener(&listener);
    GetAdsIdHandler()->AddListener(&listener);
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_TRUE(listener.calls.empty());
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

TEST_F(ApplicationServicesTest, ApplicationInformationAnswersFromTheConfigurationAndKeepsWhatItFound)
{
    ApplicationInfo& info = *GetApplicationInfo();
    // Read before anything has been asked, the cached getters show the unfilled state: empty
    // strings and install mode 0.
    EXPECT_TRUE(info.GetCachedBundleIdentifier().empty());
    EXPECT_TRUE(info.GetCachedVersion().empty());
    EXPECT_TRUE(info.GetCachedInstallerName().empty());
    EXPECT_EQ(0, info.GetCachedInstallMode());

    GetGlobalBootConfig().Set("bundle-identifier", "com.example.runner");
    GetGlobalBootConfig().Set("bundle-version", "120");
    EXPECT_STREQ("com.example.runner", info.GetBundleIdentifier().c_str());
    EXPECT_STREQ("120", info.GetVersion().c_str());  // no short version: the bundle version
    // No install-mode key is set here; the store mode is the answer, and the installer name
    // follows from it.
    EXPECT_EQ(kInstallModeStore, info.GetInstallMode());
    EXPECT_STREQ("Apple Store", info.GetInstallerName().c_str());

    // Filled once: later configuration changes are not seen.
    GetGlobalBootConfig().Set("bundle-identifier", "com.example.other");
    EXPECT_STREQ("com.example.runner", info.GetBundleIdentifier().c_str());
}

TEST_F(ApplicationServicesTest, InstallModesOtherThanTheStoreHaveNoInstallerName)
{
    // A text that names no mode, such as "editor", and an empty one both count as the store.
    const struct { const char* value; int mode; } cases[] = {
        { "store", kInstallModeStore }, { "dev_release", kInstallModeDevelopment }, { "adhoc", kInstallModeAdHoc },
        { "enterprise", kInstallModeEnterprise }, { "editor", kInstallModeStore }, { "", kInstallModeStore },
    };
    for (const auto& c : cases)
    {
        // An ApplicationInfo keeps what it has found, so each case asks a new one; a shared object
        // could go on answering from the case before.
        ApplicationInfo info;
        GetGlobalBootConfig().Clear();
        GetGlobalBootConfig().Set("install-mode", c.value);
        GetGlobalBootConfig().Set("bundle-short-version", "1.2.3");
        GetGlobalBootConfig().Set("bundle-version", "120");
        EXPECT_EQ(c.mode, info.GetInstallMode()) << c.value;
        EXPECT_STREQ(c.mode == kInstallModeStore ? "Apple Store" : "", info.GetInstallerName().c_str()) << c.value;
        // With both versions set the short one wins over "120".
        EXPECT_STREQ("1.2.3", info.GetVersion().c_str());
    }
}
