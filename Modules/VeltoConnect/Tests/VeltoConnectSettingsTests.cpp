// The connect settings: the coupling of the analytics and purchasing switches, Reset, and the
// stored form through every transfer (streamed, type tree, safe read of older or other layouts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace connectsettingstests
{
    class ConnectSettingsTest : public testing::Test
    {
    protected:
        void TearDown() override
        {
            for (VeltoConnectSettings* settings : m_Created)
                DeleteEngineObject(settings);
        }
        // Hands out a pointer that the fixture owns. TearDown deletes it, also when an ASSERT has
        // left the test body early, so a test must not delete it itself.
        VeltoConnectSettings* Make()
        {
            VeltoConnectSettings* settings = CreateObjectOfType<VeltoConnectSettings>();
            m_Created.push_back(settings);
            return settings;
        }

        std::vector<VeltoConnectSettings*> m_Created;
    };

    // Writes what the writer holds and reads the object with local id 1 into target, so the caller
    // must have added its object under that id. The read needs a file system and an async read
    // manager. A file system is made and destroyed here only if the process has none, and the
    // result is kept in a variable so that both are torn down on failure too.
    bool ReadWriterBack(serializedwriter::SerializedFileWriter& writer, Object& target)
    {
        // The process's file system (the connect tests' environment makes one) outlives this.
        const bool ownFileSystem = GetFileSystem() == nullptr;
        if (ownFileSystem)
            CreateFileSystem();
        CreateAsyncReadManager();
        const bool read = serializedwriter::WriteAndReadBack(writer, 1, target);
        DestroyAsyncReadManager();
        if (ownFileSystem)
            DestroyFileSystem();
        return read;
    }

    // Writes one live object and reads it into a second one. With typeTrees false the read is the
    // streamed one, which takes the bytes in sequence; with true the file describes its own layout
    // and the safe read matches the fields against it.
    bool WriteAndReadBack(Object& written, Object& target, bool typeTrees)
    {
        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = typeTrees;
        writer.AddObject(written, 1);
        return ReadWriterBack(writer, target);
    }

    // "path:type" of every node under the root, depth first.
    void CollectNodes(const TypeTreeIterator& node, const std::string& prefix, std::vector<std::string>& out)
    {
        for (TypeTreeIterator it = node.Children(); !it.IsNull(); it = it.Next())
        {
            const std::string path = prefix.empty() ? std::string(it.Name()) : prefix + "." + it.Name();
            out.push_back(path + ":" + it.Type());
            // A string has child nodes of its own, an Array with data in it. They are left out
            // here so that a string counts as one field in the expected list.
            if (std::string(it.Type()) != "string")
                CollectNodes(it, path, out);
        }
    }

    // An older analytics record, before "m_InitializeOnStartup", inside a manager of the same
    // class: the safe read keeps the default of the missing field.
    struct OlderAnalyticsRecord
    {
        // Each value here differs from the one a new manager holds, so finding it in the target
        // proves that it came from the file.
        bool enabled = true;
        bool testMode = true;
        core::string eventUrl = "http://127.0.0.1:1/events";
        core::string configUrl = "http://127.0.0.1:1/config";

        static const char* GetTypeString() { return "VeltoAnalyticsSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Transfer(testMode, "m_TestMode");
            transfer.Align();
            transfer.Transfer(eventUrl, "m_TestEventUrl");
            transfer.Transfer(configUrl, "m_TestConfigUrl");
        }
    };
    // The manager as an older layout stored it: two switches, the init mode and the analytics
    // record. The manager's own test URLs and the crash, purchasing, ads and performance records
    // are absent, which lets a test below check what the reader does with missing fields.
    struct OlderConnectSettings
    {
        bool enabled = true;
        bool testMode = true;
        // Stored as a 16-bit value: the safe read converts it.
        int16_t initMode = 2;
        OlderAnalyticsRecord analytics;

        static const char* GetTypeString() { return "VeltoConnectSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Transfer(testMode, "m_TestMode");
            transfer.Align();
            transfer.Transfer(initMode, "m_TestInitMode");
            transfer.Align();
            transfer.Transfer(analytics, "VeltoAnalyticsSettings");
        }
    };
}

using connectsettingstests::ConnectSettingsTest;

// Pins the order of the list as well as its content, since the vectors are compared element by
// element. The pointers must be those of the manager's own members, not of copies.
TEST_F(ConnectSettingsTest, ANewManagerHoldsTheFiveRecordsInListOrderWithTheirDefaults)
{
    VeltoConnectSettings* settings = Make();
    const std::vector<BaseConnectSettings*> expected = {
        &settings->m_CrashReportingSettings, &settings->m_VeltoPurchasingSettings, &settings->m_VeltoAnalyticsSettings,
        &settings->m_VeltoAdsSettings, &settings->m_PerformanceReportingSettings,
    };
    EXPECT_EQ(settings->GetSubSettings(), expected);
    for (BaseConnectSettings* record : settings->GetSubSettings())
    {
        EXPECT_EQ(record->GetOwner(), settings);
        EXPECT_FALSE(record->IsEnabled());
    }
    EXPECT_FALSE(settings->m_TestMode);
    EXPECT_EQ(settings->m_TestInitMode, 0);
    EXPECT_TRUE(settings->m_VeltoAnalyticsSettings.m_InitializeOnStartup);
    EXPECT_TRUE(settings->m_VeltoAdsSettings.m_InitializeOnStartup);
}

// SetEnabled keeps one rule: purchasing is not on while analytics is off. Turning purchasing on
// pulls analytics up, turning analytics off takes purchasing down, and the other two directions
// leave the sibling alone. SetEnabledValue writes only the one flag.
TEST_F(ConnectSettingsTest, AnalyticsAndPurchasingSwitchesAreCoupled)
{
    enum Record { kAnalytics, kPurchasing };
    struct Case
    {
        const char* name;
        bool analyticsBefore, purchasingBefore;
        Record record;
        bool value;
        bool analyticsAfter, purchasingAfter;
    };
    // Columns: name, analytics and purchasing before, the record that is switched, its new value,
    // analytics and purchasing after. The first row starts with both off, switches purchasing on
    // and expects both on.
    const Case cases[] = {
        {"enabling purchasing enables analytics", false, false, kPurchasing, true, true, true},
        {"enabling purchasing with analytics on", true, false, kPurchasing, true, true, true},
        {"disabling purchasing leaves analytics", true, true, kPurchasing, false, true, false},
        {"disabling analytics disables purchasing", true, true, kAnalytics, false, false, false},
        {"disabling analytics without purchasing", true, false, kAnalytics, false, false, false},
        {"enabling analytics leaves purchasing", false, false, kAnalytics, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeltoConnectSettings* settings = Make();
        // The start state goes in through the plain setter. With SetEnabled the coupling could
        // already change the other switch before the step under test.
        settings->m_VeltoAnalyticsSettings.SetEnabledValue(c.analyticsBefore);
        settings->m_VeltoPurchasingSettings.SetEnabledValue(c.purchasingBefore);
        BaseConnectSettings& record = c.record == kAnalytics ? static_cast<BaseConnectSettings&>(settings->m_VeltoAnalyticsSettings)
                                                             : static_cast<BaseConnectSettings&>(settings->m_VeltoPurchasingSettings);
        record.SetEnabled(c.value);
        EXPECT_EQ(settings->m_VeltoAnalyticsSettings.IsEnabled(), c.analyticsAfter);
        EXPECT_EQ(settings->m_VeltoPurchasingSettings.IsEnabled(), c.purchasingAfter);
    }

    // The plain setter and the other records have no coupling.
    VeltoConnectSettings* settings = Make();
    // Purchasing on with analytics off is a state that SetEnabled does not lead to; the plain
    // setter allows it and leaves analytics alone.
    settings->m_VeltoPurchasingSettings.SetEnabledValue(true);
    EXPECT_FALSE(settings->m_VeltoAnalyticsSettings.IsEnabled());
    settings->m_VeltoAdsSettings.SetEnabled(true);
    settings->m_PerformanceReportingSettings.SetEnabled(true);
    EXPECT_FALSE(settings->m_VeltoAnalyticsSettings.IsEnabled());
}

// Each field that is checked for clearing is first moved away from its default, otherwise a Reset
// that did nothing would pass. The URLs are set as well, to show that they survive.
TEST_F(ConnectSettingsTest, ResetClearsTheSwitchesAndKeepsTheTestURLsOfAnalytics)
{
    VeltoConnectSettings* settings = Make();
    settings->m_Enabled = true;
    settings->m_TestMode = true;
    settings->m_TestInitMode = 3;
    settings->m_TestEventUrl = "http://127.0.0.1:9/events";
    settings->m_CrashReportingSettings.m_EventUrl = "http://crash";
    for (BaseConnectSettings* record : settings->GetSubSettings())
        record->SetEnabledValue(true);
    settings->m_VeltoPurchasingSettings.m_TestMode = true;
    VeltoAnalyticsSettings& analytics = settings->m_VeltoAnalyticsSettings;
    analytics.m_InitializeOnStartup = false;
    analytics.m_TestMode = true;
    analytics.m_TestEventUrl = "http://127.0.0.1:9/v1/events";
    analytics.m_TestConfigUrl = "http://127.0.0.1:9/config";
    settings->m_VeltoAdsSettings.m_InitializeOnStartup = false;
    settings->m_VeltoAdsSettings.m_TestMode = true;
    settings->m_VeltoAdsSettings.m_GameId = "game";

    settings->Reset();

    EXPECT_FALSE(settings->m_Enabled);
    EXPECT_FALSE(settings->m_TestMode);
    EXPECT_EQ(settings->m_TestInitMode, 0);
    for (BaseConnectSettings* record : settings->GetSubSettings())
        EXPECT_FALSE(record->IsEnabled());
    EXPECT_FALSE(settings->m_VeltoPurchasingSettings.m_TestMode);
    EXPECT_TRUE(analytics.m_InitializeOnStartup);
    EXPECT_FALSE(analytics.m_TestMode);
    EXPECT_EQ(analytics.m_TestEventUrl, "http://127.0.0.1:9/v1/events");
    EXPECT_EQ(analytics.m_TestConfigUrl, "http://127.0.0.1:9/config");
    EXPECT_TRUE(settings->m_VeltoAdsSettings.m_InitializeOnStartup);
    EXPECT_FALSE(settings->m_VeltoAdsSettings.m_TestMode);
    EXPECT_TRUE(settings->m_VeltoAdsSettings.m_GameId.empty());
    // Only the records' own Reset decides: the manager's test URLs and the crash URLs stay too.
    EXPECT_EQ(settings->m_TestEventUrl, "http://127.0.0.1:9/events");
    EXPECT_EQ(settings->m_CrashReportingSettings.m_EventUrl, "http://crash");
}

// A field that is added, renamed, moved or given another type breaks this list. The order matters
// most for the streamed read, which has no names to match.
TEST_F(ConnectSettingsTest, TheTypeTreeListsEveryFieldInItsStoredOrder)
{
    VeltoConnectSettings* settings = Make();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    std::vector<std::string> nodes;
    connectsettingstests::CollectNodes(tree.Root(), "", nodes);
    const std::vector<std::string> expected = {
        "m_Enabled:bool", "m_TestMode:bool", "m_TestEventUrl:string", "m_TestConfigUrl:string", "m_TestInitMode:int",
        "CrashReportingSettings:CrashReportingSettings", "CrashReportingSettings.m_EventUrl:string",
        "CrashReportingSettings.m_NativeEventUrl:string", "CrashReportingSettings.m_Enabled:bool",
        "VeltoPurchasingSettings:VeltoPurchasingSettings", "VeltoPurchasingSettings.m_Enabled:bool", "VeltoPurchasingSettings.m_TestMode:bool",
        "VeltoAnalyticsSettings:VeltoAnalyticsSettings", "VeltoAnalyticsSettings.m_Enabled:bool",
        "VeltoAnalyticsSettings.m_InitializeOnStartup:bool", "VeltoAnalyticsSettings.m_TestMode:bool",
        "VeltoAnalyticsSettings.m_TestEventUrl:string", "VeltoAnalyticsSettings.m_TestConfigUrl:string",
        "VeltoAdsSettings:VeltoAdsSettings", "VeltoAdsSettings.m_Enabled:bool", "VeltoAdsSettings.m_InitializeOnStartup:bool",
        "VeltoAdsSettings.m_TestMode:bool", "VeltoAdsSettings.m_GameId:string",
        "PerformanceReportingSettings:PerformanceReportingSettings", "PerformanceReportingSettings.m_Enabled:bool",
    };
    EXPECT_EQ(nodes, expected);
    // Strings are "Array" of "data" chars.
    const TypeTreeIterator data = tree.Root().FindChild("m_TestEventUrl.Array.data");
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ(data.Type(), "char");
}

// Runs the same values through both read paths. The strings have different lengths and so need
// different padding: "a" takes 4 + 1 bytes padded to 8, "native" takes 4 + 6 padded to 12. In the
// streamed read a wrong alignment would shift all that follows.
TEST_F(ConnectSettingsTest, EveryFieldRoundTripsThroughTheStreamedAndTheSafeRead)
{
    for (bool typeTrees : {false, true})
    {
        SCOPED_TRACE(typeTrees ? "safe read (type trees)" : "streamed read");
        VeltoConnectSettings* written = Make();
        written->m_Enabled = true;
        written->m_TestMode = true;
        written->m_TestEventUrl = "http://127.0.0.1:8080/v1/events";
        written->m_TestConfigUrl = "http://127.0.0.1:8080/config";
        written->m_TestInitMode = -7;
        written->m_CrashReportingSettings.m_EventUrl = "a";
        written->m_CrashReportingSettings.m_NativeEventUrl = "native";
        written->m_CrashReportingSettings.SetEnabledValue(true);
        written->m_VeltoPurchasingSettings.m_TestMode = true;
        written->m_VeltoAnalyticsSettings.SetEnabledValue(true);
        written->m_VeltoAnalyticsSettings.m_InitializeOnStartup = false;
        written->m_VeltoAnalyticsSettings.m_TestMode = true;
        written->m_VeltoAnalyticsSettings.m_TestEventUrl = "xyz";
        written->m_VeltoAnalyticsSettings.m_TestConfigUrl = "config!";
        written->m_VeltoAdsSettings.SetEnabledValue(true);
        written->m_VeltoAdsSettings.m_TestMode = true;
        written->m_VeltoAdsSettings.m_GameId = "12345";
        written->m_PerformanceReportingSettings.SetEnabledValue(true);

        // A fresh target holds only defaults, so a field that was not read shows up as a mismatch
        // wherever the written value is not the default.
        VeltoConnectSettings* read = Make();
        ASSERT_TRUE(connectsettingstests::WriteAndReadBack(*written, *read, typeTrees));
        EXPECT_TRUE(read->m_Enabled);
        EXPECT_TRUE(read->m_TestMode);
        EXPECT_EQ(read->m_TestEventUrl, written->m_TestEventUrl);
        EXPECT_EQ(read->m_TestConfigUrl, written->m_TestConfigUrl);
        EXPECT_EQ(read->m_TestInitMode, -7);
        EXPECT_EQ(read->m_CrashReportingSettings.m_EventUrl, "a");
        EXPECT_EQ(read->m_CrashReportingSettings.m_NativeEventUrl, "native");
        EXPECT_TRUE(read->m_CrashReportingSettings.IsEnabled());
        // Purchasing was left off while its test mode is on, so two swapped bools in the record
        // would be caught. The analytics record does the same with its middle flag off.
        EXPECT_FALSE(read->m_VeltoPurchasingSettings.IsEnabled());
        EXPECT_TRUE(read->m_VeltoPurchasingSettings.m_TestMode);
        EXPECT_TRUE(read->m_VeltoAnalyticsSettings.IsEnabled());
        EXPECT_FALSE(read->m_VeltoAnalyticsSettings.m_InitializeOnStartup);
        EXPECT_TRUE(read->m_VeltoAnalyticsSettings.m_TestMode);
        EXPECT_EQ(read->m_VeltoAnalyticsSettings.m_TestEventUrl, "xyz");
        EXPECT_EQ(read->m_VeltoAnalyticsSettings.m_TestConfigUrl, "config!");
        EXPECT_TRUE(read->m_VeltoAdsSettings.IsEnabled());
        EXPECT_TRUE(read->m_VeltoAdsSettings.m_InitializeOnStartup);
        EXPECT_TRUE(read->m_VeltoAdsSettings.m_TestMode);
        EXPECT_EQ(read->m_VeltoAdsSettings.m_GameId, "12345");
        EXPECT_TRUE(read->m_PerformanceReportingSettings.IsEnabled());
        // The records still belong to the manager that read them.
        for (BaseConnectSettings* record : read->GetSubSettings())
            EXPECT_EQ(record->GetOwner(), read);
    }
}

// Fixes the byte layout of the streamed form: bools take one byte each and are padded as a group
// to 4, strings are a 4-byte length plus characters padded to 4, and the init mode takes 4 bytes.
TEST_F(ConnectSettingsTest, TheStreamedFormAlignsAfterBoolGroupsStringsAndTheInitMode)
{
    VeltoConnectSettings* settings = Make();
    settings->m_TestEventUrl = "abcde";  // 4 + 5 bytes, padded to 12
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter stream(bytes);
    StreamWriteTransfer transfer(stream, 0);
    TransferRoot(transfer, *settings);
    // Manager: bools 4, strings 12 + 4, init mode 4. Crash: 4 + 4 + 4. Purchasing 4.
    // Analytics 4 + 4 + 4. Ads 4 + 4. Performance 4.
    const size_t expected = 4 + 12 + 4 + 4 + 12 + 4 + 12 + 8 + 4;
    // By record the sizes are 24 + 12 + 4 + 12 + 8 + 4 = 64 bytes. An empty string still costs its
    // 4-byte length.
    EXPECT_EQ(bytes.size(), expected);
    // The bools and their padding fill bytes 0 to 3, so the length of the string starts at 4; its
    // low byte comes first and is 5. The characters follow at 8.
    EXPECT_EQ(bytes[4], 5u);
    EXPECT_EQ(bytes[8], uint8_t('a'));
}

// Writes the older struct as raw bytes together with its own type tree, then reads it into a
// present manager. Fields found in both are taken over, converted where the type differs, and the
// rest end at their defaults.
TEST_F(ConnectSettingsTest, ASafeReadOfAnOlderLayoutKeepsTheDefaultsOfMissingFields)
{
    connectsettingstests::OlderConnectSettings older;
    TypeTree tree;
    GenerateTypeTreeOf(older, tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter stream(bytes);
    StreamWriteTransfer transfer(stream, 0);
    TransferRoot(transfer, older);
    serializedwriter::RawObject raw;
    raw.localID = 1;
    raw.classID = 310;
    raw.data.assign(bytes.begin(), bytes.end());
    raw.tree = &tree;
    serializedwriter::SerializedFileWriter writer;
    writer.AddRawObject(raw);

    VeltoConnectSettings* read = Make();
    // The loader resets the object before a read of another layout: the missing fields read as
    // their Reset defaults, whatever the object held.
    read->m_VeltoAnalyticsSettings.m_InitializeOnStartup = false;
    read->m_VeltoAdsSettings.m_GameId = "dropped";
    ASSERT_TRUE(connectsettingstests::ReadWriterBack(writer, *read));
    EXPECT_TRUE(read->m_Enabled);
    EXPECT_TRUE(read->m_TestMode);
    EXPECT_EQ(read->m_TestInitMode, 2);
    const VeltoAnalyticsSettings& analytics = read->m_VeltoAnalyticsSettings;
    EXPECT_TRUE(analytics.IsEnabled());
    EXPECT_TRUE(analytics.m_TestMode);
    EXPECT_TRUE(analytics.m_InitializeOnStartup);
    EXPECT_EQ(analytics.m_TestEventUrl, "http://127.0.0.1:1/events");
    EXPECT_EQ(analytics.m_TestConfigUrl, "http://127.0.0.1:1/config");
    // The older analytics record has a field of this name, but the older manager has none. The
    // manager's URL must stay empty, so a field is matched by its place in the tree and not by its
    // name alone.
    EXPECT_TRUE(read->m_TestEventUrl.empty());
    EXPECT_TRUE(read->m_VeltoAdsSettings.m_GameId.empty());
}

TEST_F(ConnectSettingsTest, TheManagerIsFoundInSlotTwentyOne)
{
    // The slot must be empty at the start, so a test that fills it has to clear it again.
    EXPECT_EQ(GetVeltoConnectSettings(), nullptr);
    VeltoConnectSettings* settings = Make();
    SetManagerInSlot(kVeltoConnectSettingsSlot, settings);
    EXPECT_EQ(GetVeltoConnectSettings(), settings);
    EXPECT_STREQ(GetManagerSlotClassName(kVeltoConnectSettingsSlot), "VeltoConnectSettings");
    // Cleared before TearDown deletes the settings; the slot would otherwise go on pointing to a
    // deleted object.
    SetManagerInSlot(kVeltoConnectSettingsSlot, nullptr);
}
