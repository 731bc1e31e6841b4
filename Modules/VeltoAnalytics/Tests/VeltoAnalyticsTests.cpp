// The analytics service over a recording connect client: the hourly limit with its announcements,
// the name, parameter-count and size limits, named limits with their own counters, the events'
// JSON forms, transactions, the "analytics" configuration and the manager's instance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/VeltoAnalytics/AnalyticsEvents.h"
#include "Modules/VeltoAnalytics/RemoteSettingsStore.h"
#include "Modules/VeltoAnalytics/Tests/AnalyticsTestSupport.h"
#include "Modules/VeltoAnalytics/VeltoAnalytics.h"
#include "Modules/VeltoAnalytics/VeltoAnalyticsManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/BaseObject.h"

using namespace VeltoEngine::Analytics;

namespace
{
    // The service keeps a pointer to the link, so TearDown releases it while the link, a member of
    // the fixture, still exists. The clock is made before the service, so the times the service
    // reads are the test's from the start.
    class AnalyticsServiceTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            clock = std::make_unique<analyticstest::AnalyticsTestClock>();
            service = VELTO_NEW(VeltoAnalytics, kMemCloudService, &link);
            service->Start();
        }
        void TearDown() override
        {
            // A test that releases the service itself sets the pointer to null, so that it isn't
            // released a second time here.
            if (service != nullptr)
                service->Release();
        }
        // The text is read as changed, since the registry calls its key listeners only then; an
        // unchanged read would leave the service's limits as they were.
        void Configure(const char* text) { link.registry.Read(text, true, true, 200); }
        int32_t SendNamed(const char* name) { return service->SendCustomEventName(core::string(name)); }

        std::unique_ptr<analyticstest::AnalyticsTestClock> clock;
        analyticstest::RecordingClientLink link;
        VeltoAnalytics* service = nullptr;
    };

    bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}

TEST_F(AnalyticsServiceTest, StartListensAndCountsTheServiceOnceAndReleaseLetsGo)
{
    // SetUp has already called Start: one step up in the enable count, the app-running switch on,
    // one reference and one listener on the registry.
    EXPECT_EQ(link.enableCount, 1);
    EXPECT_TRUE(link.appRunning);
    EXPECT_EQ(link.registry.refCount.load(), 1);
    EXPECT_EQ(link.registry.ListenerCount(), 1u);
    // Neither a second Start nor enabling what is enabled may count or listen again. Otherwise the
    // single step down on disabling would leave the count above zero.
    service->Start();
    service->SetEnabled(true);
    EXPECT_EQ(link.enableCount, 1);
    EXPECT_EQ(link.registry.ListenerCount(), 1u);
    service->SetEnabled(false);
    EXPECT_EQ(link.enableCount, 0);
    EXPECT_EQ(service->SendCustomEventName(core::string("x")), kAnalyticsResultDisabled);
    service->Release();
    service = nullptr;
    EXPECT_EQ(link.registry.refCount.load(), 0);
    EXPECT_EQ(link.registry.ListenerCount(), 0u);
    // The service was already disabled, so its release must not count down once more; the count
    // would be -1.
    EXPECT_EQ(link.enableCount, 0);
}

TEST_F(AnalyticsServiceTest, TheHourlyLimitDropsAnnouncesOnceAndResumesWithTheDroppedCount)
{
    Configure(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":2}}}})");
    // The first accepted event opens the window of 3600000 ms. The second, one second later, fills
    // the limit of two.
    EXPECT_EQ(SendNamed("level"), kAnalyticsResultOk);
    clock->AdvanceMs(1000);
    EXPECT_EQ(SendNamed("level"), kAnalyticsResultOk);
    clock->AdvanceMs(250000);
    link.ClearEvents();

    // First refusal, 251000 ms into the window. It queues the announcement, and 3600000 - 251000 =
    // 3349000 ms are left.
    EXPECT_EQ(SendNamed("level"), kAnalyticsResultTooManyRequests);
    std::vector<std::string> events = link.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(Contains(events[0], R"("type":"analytics.customLimitReached.v1")")) << events[0];
    // The part of the window gone by, then the part left; no name for the unnamed limit.
    EXPECT_TRUE(Contains(events[0], R"("limit":2,"time_remaining_in_msec":251000,"limit_reached_in_msec":3349000})")) << events[0];

    // Further refusals are counted but not announced again, so the queue still holds one event.
    EXPECT_EQ(SendNamed("level"), kAnalyticsResultTooManyRequests);
    EXPECT_EQ(link.Events().size(), 1u);

    // The last millisecond of the window still refuses.
    clock->AdvanceMs(3600000 - 251000 - 1);
    EXPECT_EQ(SendNamed("level"), kAnalyticsResultTooManyRequests);
    link.ClearEvents();
    clock->AdvanceMs(1);
    // At exactly 3600000 ms the window is over. This send queues the resumed notice first, with
    // the three refusals since the limit was reached, and then the event itself.
    EXPECT_EQ(SendNamed("level"), kAnalyticsResultOk);
    events = link.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(Contains(events[0], R"("type":"analytics.customLimitResumed.v1","msg":{"ts":)")) << events[0];
    EXPECT_TRUE(Contains(events[0], R"("dropped_events":3})")) << events[0];
    EXPECT_TRUE(Contains(events[1], R"("type":"analytics.custom.v1")")) << events[1];
    // The new window counts the accepted event: one more fits.
    EXPECT_EQ(SendNamed("level"), kAnalyticsResultOk);
    // The event that opened the new window and the one above make two, so the third is refused.
    EXPECT_EQ(SendNamed("level"), kAnalyticsResultTooManyRequests);
}

TEST_F(AnalyticsServiceTest, TheDefaultLimitsRefuseCountSizeAndNameAndQueueNothing)
{
    struct Case
    {
        const char* what;
        int parameters;       // int32 parameters "p0".."pN" (2 + 4 bytes each)
        size_t stringLength;  // a string parameter "s" of this length, when not 0
        size_t nameLength;
        int32_t expected;
    };
    // The limits are inclusive: 10 parameters, 500 bytes and 100 characters still pass, one more
    // doesn't. The size adds parameter names and values, so "s" with 499 characters is exactly
    // 500. The event's own name isn't part of it, or the five characters here would push that row
    // over the limit.
    const Case cases[] = {
        {"ten parameters", 10, 0, 5, kAnalyticsResultOk},
        {"eleven parameters", 11, 0, 5, kAnalyticsResultTooManyItems},
        {"size 500", 0, 499, 5, kAnalyticsResultOk},   // "s" + 499
        {"size 501", 0, 500, 5, kAnalyticsResultSizeLimitReached},
        {"name of 100", 0, 0, 100, kAnalyticsResultOk},
        {"name of 101", 0, 0, 101, kAnalyticsResultSizeLimitReached},
    };
    for (const Case& c : cases)
    {
        link.ClearEvents();
        UserCustomEvent event{core::string(std::string(c.nameLength, 'n').c_str())};
        // Asserted, because a parameter refused while the event is being built would leave it
        // smaller than the row says.
        for (int i = 0; i < c.parameters; ++i)
            ASSERT_TRUE(event.AddParameter(("p" + std::to_string(i)).c_str(), int32_t(i)));
        if (c.stringLength != 0)
            ASSERT_TRUE(event.AddParameter("s", core::string(std::string(c.stringLength, 'v').c_str())));
        EXPECT_EQ(service->SendCustomEvent(&event), c.expected) << c.what;
        EXPECT_EQ(link.Events().size(), c.expected == kAnalyticsResultOk ? 1u : 0u) << c.what;
    }
    // A null event is answered with a result code and never read.
    EXPECT_EQ(service->SendCustomEvent(nullptr), kAnalyticsResultInvalidData);
}

TEST(UserCustomEventTest, ParametersKeepTheirTypesAndInsertionOrderAndADuplicateIsRefused)
{
    analyticstest::AnalyticsTestClock clock;
    UserCustomEvent event(core::string("shop"));
    EXPECT_TRUE(event.AddParameter("zeta", int32_t(-3)));
    // The values are chosen to show a wrong type: 4000000000 doesn't fit an int32, -5000000000
    // needs 64 bits, and the largest uint64 would print as -1 if it were taken as signed.
    EXPECT_TRUE(event.AddParameter("alpha", uint32_t(4000000000u)));
    EXPECT_TRUE(event.AddParameter("mid", int64_t(-5000000000ll)));
    EXPECT_TRUE(event.AddParameter("big", uint64_t(18446744073709551615ull)));
    EXPECT_TRUE(event.AddParameter("ratio", 0.25));
    EXPECT_TRUE(event.AddParameter("ok", true));
    EXPECT_TRUE(event.AddParameter("who", core::string("ann")));
    const uint64_t size = event.GetTotalSize();
    // Name length plus value size for each parameter: 4 bytes for 32-bit integers, 8 for 64-bit
    // ones and the double, 1 for the bool and the length for the string. That makes 57; the event
    // name "shop" isn't counted.
    EXPECT_EQ(size, uint64_t(4 + 4 + 5 + 4 + 3 + 8 + 3 + 8 + 5 + 8 + 2 + 1 + 3 + 3));
    // The name alone decides, even when the type differs. A refused parameter leaves size and
    // count untouched, and the first value stays.
    EXPECT_FALSE(event.AddParameter("zeta", core::string("a much longer value")));
    EXPECT_FALSE(event.AddParameter(nullptr, int32_t(1)));
    EXPECT_EQ(event.GetTotalSize(), size);
    EXPECT_EQ(event.GetItemCount(), 7u);
    // A fixed timestamp makes the whole JSON line predictable, so it can be compared exactly.
    event.timestamp = 12;
    EXPECT_EQ(std::string(VeltoEngine::CloudWebService::ToJson(event, 1, "analytics").c_str()),
              R"({"type":"analytics.custom.v1","msg":{"ts":12,"name":"shop","custom_params":{"zeta":-3,"alpha":4000000000,"mid":-5000000000,)"
              R"("big":18446744073709551615,"ratio":0.25,"ok":true,"who":"ann"}}})");
    UserCustomEvent bare(core::string("bare"));
    bare.timestamp = 1;
    // Without parameters the "custom_params" member is left out, not written as an empty object.
    EXPECT_EQ(std::string(VeltoEngine::CloudWebService::ToJson(bare, 1, "analytics").c_str()),
              R"({"type":"analytics.custom.v1","msg":{"ts":1,"name":"bare"}})");
}

TEST(UserCustomEventTest, AnEventOfManyParametersStillRefusesEveryDuplicateAndKeepsTheOrder)
{
    // Past a handful of parameters the keys are found through a sorted index: keys added in an
    // order unlike their sorted one, then a duplicate of each, must all be refused.
    UserCustomEvent event(core::string("many"));
    std::vector<std::string> keys;
    // 17 and 40 have no common factor, so the steps 0, 17, 34, 11, 28 and so on reach each number
    // below 40 exactly once. The keys are therefore unique but far from sorted.
    for (int i = 0; i < 40; ++i)
        keys.push_back("k" + std::to_string((i * 17) % 40));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(event.AddParameter(keys[i].c_str(), int32_t(i))) << keys[i];
    const uint64_t size = event.GetTotalSize();
    for (const std::string& key : keys)
        EXPECT_FALSE(event.AddParameter(key.c_str(), true)) << key;
    // A key added after the duplicate checks has to be found as well: it is accepted once and
    // refused the second time, and adds 3 bytes of name and 4 of value.
    EXPECT_TRUE(event.AddParameter("k40", int32_t(40)));
    EXPECT_FALSE(event.AddParameter("k40", int32_t(41)));
    EXPECT_EQ(event.GetItemCount(), 41u);
    EXPECT_EQ(event.GetTotalSize(), size + 3 + 4);
    keys.push_back("k40");
    event.timestamp = 1;
    std::string expected = R"({"type":"analytics.custom.v1","msg":{"ts":1,"name":"many","custom_params":{)";
    // Each value is the key's position in insertion order, so this text fails if the event wrote
    // its keys sorted or swapped two values.
    for (size_t i = 0; i < keys.size(); ++i)
        expected += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
    expected += "}}}";
    EXPECT_EQ(std::string(VeltoEngine::CloudWebService::ToJson(event, 1, "analytics").c_str()), expected);
}

TEST_F(AnalyticsServiceTest, ANamedLimitKeepsItsOwnCountersAndItsNameTravels)
{
    // Names without an entry of their own share the general limit of one an hour; "boss" gets two.
    // Its "limits" of 4 is the longest name allowed, and "boss" has exactly four characters.
    Configure(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":1},)"
              R"("custom_limits":{"boss":{"max_event_per_hour":2,"limits":4}}}}})");
    // The order matters: with a shared counter, the "coin" in between would leave no room for the
    // second "boss".
    EXPECT_EQ(SendNamed("boss"), kAnalyticsResultOk);
    EXPECT_EQ(SendNamed("coin"), kAnalyticsResultOk);
    EXPECT_EQ(SendNamed("boss"), kAnalyticsResultOk);
    link.ClearEvents();
    EXPECT_EQ(SendNamed("coin"), kAnalyticsResultTooManyRequests);
    EXPECT_EQ(SendNamed("boss"), kAnalyticsResultTooManyRequests);
    const std::vector<std::string> events = link.Events();
    ASSERT_EQ(events.size(), 2u);
    // The general limit is announced without a name, the entry for "boss" with its own.
    EXPECT_FALSE(Contains(events[0], "\"name\"")) << events[0];
    EXPECT_TRUE(Contains(events[1], R"("limit":2,)")) << events[1];
    EXPECT_TRUE(Contains(events[1], R"("name":"boss"})")) << events[1];
    // The named entry's own name-length limit applies to its name.
    Configure(R"({"analytics":{"events":{"custom_limits":{"boss":{"limits":3}}}}})");
    EXPECT_EQ(SendNamed("boss"), kAnalyticsResultSizeLimitReached);
    Configure(R"({"analytics":{"events":{"custom_limits":{"boss":{"enabled":false}}}}})");
    EXPECT_EQ(SendNamed("boss"), kAnalyticsResultDisabled);
}

TEST_F(AnalyticsServiceTest, TransactionsCheckTheirDataAndWriteAReceiptOnlyWhenOneIsGiven)
{
    const core::string none;
    // Product and currency are both required: each is left empty once, and neither attempt queues
    // anything.
    EXPECT_EQ(service->Transaction(core::string("gem"), none, none, none, false, 1.0), kAnalyticsResultInvalidData);
    EXPECT_EQ(service->Transaction(none, core::string("EUR"), none, none, false, 1.0), kAnalyticsResultInvalidData);
    EXPECT_TRUE(link.Events().empty());
    EXPECT_EQ(service->Transaction(core::string("gem"), core::string("EUR"), none, none, true, 0.99), kAnalyticsResultOk);
    EXPECT_EQ(service->Transaction(core::string("gem"), core::string("EUR"), core::string("r1"), none, false, 2.5), kAnalyticsResultOk);
    const std::vector<std::string> events = link.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(Contains(events[0], R"("type":"analytics.transaction.v1")")) << events[0];
    EXPECT_TRUE(Contains(events[0], R"("productid":"gem","amount":0.99,"currency":"EUR","transactionid":)")) << events[0];
    EXPECT_TRUE(Contains(events[0], R"("iap_service":true}})")) << events[0];
    // An empty receipt leaves out the whole "receipt" object.
    EXPECT_FALSE(Contains(events[0], "receipt")) << events[0];
    // The empty fourth argument adds no member, so the object holds only "data".
    EXPECT_TRUE(Contains(events[1], R"("iap_service":false,"receipt":{"data":"r1"}}})")) << events[1];
    // Identifiers stay below 2 to the 63rd, so they also fit a signed 64-bit integer. The draw is
    // repeated because a single one could stay below by chance.
    for (int i = 0; i < 64; ++i)
        EXPECT_LT(NewTransactionId(), uint64_t(1) << 63);
}

TEST_F(AnalyticsServiceTest, ADisabledAnalyticsKeyAnswersTwoForEverySend)
{
    Configure(R"({"analytics":{"enabled":false}})");
    const core::string none;
    EXPECT_EQ(SendNamed("a"), kAnalyticsResultDisabled);
    UserCustomEvent event(core::string("a"));
    EXPECT_EQ(service->SendCustomEvent(&event), kAnalyticsResultDisabled);
    // The currency is missing too, yet the answer is disabled and not invalid data: the switch is
    // checked before the arguments.
    EXPECT_EQ(service->Transaction(core::string("gem"), none, none, none, false, 1.0), kAnalyticsResultDisabled);
    EXPECT_TRUE(link.Events().empty());
    // Missing members keep their values; "enabled" back on.
    Configure(R"({"analytics":{"events":{}}})");
    EXPECT_EQ(SendNamed("a"), kAnalyticsResultDisabled);
    Configure(R"({"analytics":{"enabled":true}})");
    EXPECT_EQ(SendNamed("a"), kAnalyticsResultOk);
}

TEST(VeltoAnalyticsManagerTest, TheFirstSessionStartMakesTheOneInstance)
{
    analyticstest::RecordingClientLink link;
    // Set before the manager is created, because the manager attaches its settings store to this
    // link's registry at once.
    SetAnalyticsClientLinkForTests(&link);
    EXPECT_EQ(GetVeltoAnalyticsInstance(), nullptr);  // no manager
    auto* manager = CreateObjectOfType<VeltoAnalyticsManager>();
    ASSERT_NE(manager, nullptr);
    SetManagerInSlot(kVeltoAnalyticsManagerSlot, manager);
    EXPECT_TRUE(manager->IsSessionHookRegistered());
    // The default "prefs" store listens to the client's registry.
    EXPECT_TRUE(manager->GetRemoteSettings()->IsAttached());
    EXPECT_EQ(manager->GetInstance(), nullptr);
    // Only the start of a session makes the instance: state 2 leaves the pointer null, state 1
    // below creates it.
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(2, 5, 0);
    EXPECT_EQ(manager->GetInstance(), nullptr);
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(1, 5, 0);
    VeltoAnalytics* instance = manager->GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->IsListening());
    // Another start with a different second argument keeps the existing instance, so pointers to
    // it stay valid across sessions.
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(1, 6, 0);
    EXPECT_EQ(manager->GetInstance(), instance);
    VeltoAnalytics* handle = GetVeltoAnalyticsInstance();
    EXPECT_EQ(handle, instance);
    // The manager holds one reference and the accessor has added one for its caller, who therefore
    // has to release the handle. GetInstance, used above, adds none.
    EXPECT_EQ(instance->GetRefCount(), 2);
    handle->Release();
    // The slot is emptied before the manager is deleted. Deleting it must drop the store's and the
    // instance's holds on the registry, so the reference and listener counts below have to reach
    // zero.
    SetManagerInSlot(kVeltoAnalyticsManagerSlot, nullptr);
    DeleteEngineObject(manager);
    EXPECT_EQ(link.registry.refCount.load(), 0);
    EXPECT_EQ(link.registry.ListenerCount(), 0u);
    // The link is a local object, so the global pointer to it has to be cleared before the test
    // returns.
    SetAnalyticsClientLinkForTests(nullptr);
}
