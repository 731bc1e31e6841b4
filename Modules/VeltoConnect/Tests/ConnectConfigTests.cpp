// The remote configuration: the registry's dispatch of documents to key listeners, the readers of
// the "connect" key and of event-limit maps.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/VeltoConnect/ConnectConfig.h"
#include "Modules/VeltoConnect/Tests/ConnectTestSupport.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    using ConfigTestRecord = connecttest::RegistryRecord;

    // The text's own length is passed as the size of the document. The case where nothing was read
    // calls Dispatch directly instead, with an empty text, size 0 and code -1.
    void ConfigTestDispatch(ConnectConfigRegistry& registry, const std::string& text, bool responded, int32_t code)
    {
        registry.Dispatch(core::string(text.c_str(), text.size()), responded, text.size(), code);
    }

    // A standard vector can be compared with a literal list, and a failed check prints its
    // contents.
    std::vector<int32_t> ConfigTestList(const dynamic_array<int32_t>& list)
    {
        return std::vector<int32_t>(list.begin(), list.end());
    }

    // The configuration is taken by value and used as the starting point, so a caller can read a
    // second document over the result of a first one without changing the object it passed in.
    ConnectConfig ConfigTestRead(const std::string& document, ConnectConfig config = ConnectConfig())
    {
        JSONRead reader(document.c_str());
        ReadConnectConfig(reader, config);
        return config;
    }

    // Writes the entries in the map's own order as "[name enabled limits perHour items size]". An
    // entry with default values comes out as "[x 1 100 100 10 500]", so one string comparison
    // covers names, values and order.
    std::string ConfigTestLimits(const NamedLimitEventConfig& map)
    {
        std::string text;
        for (const auto& entry : map)
        {
            const LimitEventConfig& c = entry.second;
            text += "[" + std::string(entry.first.c_str()) + " " + std::to_string(c.enabled) + " " + std::to_string(c.limits) + " " +
                    std::to_string(c.maxEventPerHour) + " " + std::to_string(c.maxNumOfItems) + " " + std::to_string(c.maxTotalItemsSize) + "]";
        }
        return text;
    }

    bool ConfigTestLogged(const LogMessageCapture& log, const char* text)
    {
        for (const std::string& message : log.messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }
}

TEST(ConnectConfigRegistry, ChangedDocumentsReachThePresentKeysInKeyOrderAndEveryReadIsReported)
{
    // Reference counted and therefore created on the heap. The creator holds the first reference
    // and gives it up with Release at the end.
    ConnectConfigRegistry* registry = new ConnectConfigRegistry();
    ConfigTestRecord record;
    // Registered in an order that differs from both the sorted one and that of the document, so
    // the expected calls prove the order by key. "performance" is absent from the document and
    // must not be called.
    for (const char* key : {"prefs", "performance", "connect", "analytics"})
        ASSERT_TRUE(registry->GetKeyCallbacks(key).Register(&connecttest::RecordRegistryKey, &record));
    ASSERT_TRUE(registry->m_UpdateCompleted.Register(&connecttest::RecordRegistryCompletion, &record));

    const std::string document = "{\"prefs\":{\"a\":1},\"other\":{},\"connect\":{\"enabled\":true},\"analytics\":{}}";
    ConfigTestDispatch(*registry, document, true, 200);
    EXPECT_EQ(record.Keys(), (std::vector<std::string>{"analytics:1", "connect:1", "prefs:1"}));

    // The same text again is not dispatched; after the hash is forgotten it is.
    ConfigTestDispatch(*registry, document, false, 304);
    // The count stays at 3 because no listener was called, yet the read still adds its completion,
    // "0 0 304".
    EXPECT_EQ(record.Keys().size(), 3u);
    // What the registry remembers of the last document is a hash of its text. Once that is
    // cleared, the same text counts as changed and calls the three listeners a second time.
    registry->ResetHash();
    ConfigTestDispatch(*registry, document, false, 0);
    EXPECT_EQ(record.Keys().size(), 6u);
    // The suffix is the responded flag of the dispatch that made the call, here 0.
    EXPECT_EQ(record.Keys().back(), "prefs:0");

    // Nothing read, and a text that is no object: reported, no key called.
    registry->Dispatch(core::string(), false, 0, -1);
    ConfigTestDispatch(*registry, "[1,2]", true, 200);
    ConfigTestDispatch(*registry, "not json", true, 500);
    EXPECT_EQ(record.Keys().size(), 6u);
    // The middle value tells whether the text differed from the last one and not whether a key was
    // reached: "[1,2]" and "not json" are reported as changed although no listener runs for them.
    // The empty text reports 0.
    EXPECT_EQ(record.Completed(), (std::vector<std::string>{"1 1 200", "0 0 304", "0 1 0", "0 0 -1", "1 1 200", "1 1 500"}));

    // A listener taking a reference keeps the registry after its creator lets go.
    registry->AddRef();
    registry->Release();
    // The reference added above balances one Release, so the count is back at 1 and the registry
    // still exists.
    EXPECT_EQ(registry->GetRefCount(), 1);
    registry->Release();
}

// Registering from inside a callback alters the set of listeners while the registry is walking
// through it. This fixes the rule that the walk survives it and that the new listener starts with
// the following document.
TEST(ConnectConfigRegistry, AListenerMaySubscribeAnotherKeyWhileADocumentIsDispatched)
{
    struct Subscriber
    {
        ConnectConfigRegistry* registry;
        ConfigTestRecord record;
        // A static function, since the registry takes a plain function pointer. The object comes
        // back as const user data, so the constness is cast away to reach its registry and record.
        static void OnConnect(const void* userData, const core::string&, JSONRead&, bool)
        {
            Subscriber& self = *static_cast<Subscriber*>(const_cast<void*>(userData));
            (void)self.registry->GetKeyCallbacks("late").Register(&connecttest::RecordRegistryKey, &self.record);
        }
    };
    Subscriber subscriber;
    subscriber.registry = new ConnectConfigRegistry();
    ASSERT_TRUE(subscriber.registry->GetKeyCallbacks("connect").Register(&Subscriber::OnConnect, &subscriber));
    // "late" is present in this document and sorts after "connect", yet its listener, added during
    // the dispatch, is not called for it.
    ConfigTestDispatch(*subscriber.registry, "{\"connect\":{},\"late\":{}}", true, 200);
    EXPECT_TRUE(subscriber.record.Keys().empty());  // subscribed for the next document
    // The text has to differ from the first document, or the registry would take it as unchanged
    // and call nobody.
    ConfigTestDispatch(*subscriber.registry, "{\"late\":{}}", true, 200);
    EXPECT_EQ(subscriber.record.Keys(), (std::vector<std::string>{"late:1"}));
    subscriber.registry->Release();
}

TEST(ConnectConfigRead, AMissingOrEmptyConnectKeyKeepsTheDefaults)
{
    // In turn: no key, an empty object, a number, an array in place of the object, a root that is
    // no object, and text that is no JSON. The array case shows that members inside it are not
    // taken up by mistake.
    for (const char* document : {"{}", "{\"connect\":{}}", "{\"connect\":5}", "{\"connect\":[{\"enabled\":false}]}", "[]", "broken"})
    {
        SCOPED_TRACE(document);
        const ConnectConfig config = ConfigTestRead(document);
        EXPECT_TRUE(config.enabled);
        EXPECT_STREQ(config.eventsEndPoint.c_str(), kConnectDefaultEventsUrl);
        EXPECT_STREQ(config.eventsNewEndPoint.c_str(), kConnectDefaultNewEventsUrl);
        EXPECT_STREQ(config.configUrl.c_str(), kConnectDefaultConfigUrl);
        // -1 stands for a document that names no protocol version, which keeps it apart from an
        // explicit 0.
        EXPECT_EQ(config.protocolVersion, -1);
        EXPECT_EQ(ConfigTestList(config.appRunningTimeoutInSec), (std::vector<int32_t>{60, 120, 120, 300, 600, 900}));
        EXPECT_EQ(config.session.resumeTimeoutInSec, 1800);
        EXPECT_EQ(ConfigTestList(config.session.dispatchRetryInSec), (std::vector<int32_t>{1, 2, 30, 60, 120, 300}));
        const GroupingConfig& g = config.session.grouping;
        // All seven grouping values are compared at once, in the same order as in the expected
        // list. A new member of the group has to be added to both lists, here and in the next
        // test.
        EXPECT_EQ(std::vector<uint32_t>({g.maxNumInQueue, g.maxNumInGroup, g.minWaitNumInGroup, g.maxTimeoutInSec, g.archivedSessionExpiryTimeInSec,
                                         g.maxContinuousRequest, g.maxContinuousRequestTimeoutInSec}),
                  std::vector<uint32_t>({300, 30, 1, 300, 2592000, 20, 60}));
        EXPECT_TRUE(config.events.limits.empty());
    }
}

TEST(ConnectConfigRead, EveryMemberOfTheConnectKeyIsReadAndMissingOnesKeepTheirValue)
{
    const ConnectConfig config = ConfigTestRead(
        "{\"connect\":{\"enabled\":false,\"events_end_point\":\"http://a/v1/events\",\"events_new_end_point\":\"http://b/v1/events\","
        "\"protocol_version\":2,\"app_running_timeout_in_sec\":[10,20],\"session\":{\"resume_timeout_in_sec\":900,"
        "\"dispatch_retry_in_sec\":[5],\"grouping\":{\"max_num_in_queue\":11,\"max_num_in_group\":12,\"min_wait_num_in_group\":13,"
        "\"max_timeout_in_sec\":14,\"archived_session_expiry_time_in_sec\":15,\"max_continuous_request\":16,"
        "\"max_continuous_request_timeout_in_sec\":17}},\"events\":{\"limits\":{\"x\":{}}},\"unknown\":1}}");
    EXPECT_FALSE(config.enabled);
    EXPECT_STREQ(config.eventsEndPoint.c_str(), "http://a/v1/events");
    EXPECT_STREQ(config.eventsNewEndPoint.c_str(), "http://b/v1/events");
    EXPECT_STREQ(config.configUrl.c_str(), kConnectDefaultConfigUrl);
    EXPECT_EQ(config.protocolVersion, 2);
    EXPECT_EQ(ConfigTestList(config.appRunningTimeoutInSec), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(config.session.resumeTimeoutInSec, 900);
    EXPECT_EQ(ConfigTestList(config.session.dispatchRetryInSec), (std::vector<int32_t>{5}));
    const GroupingConfig& g = config.session.grouping;
    EXPECT_EQ(std::vector<uint32_t>({g.maxNumInQueue, g.maxNumInGroup, g.minWaitNumInGroup, g.maxTimeoutInSec, g.archivedSessionExpiryTimeInSec,
                                     g.maxContinuousRequest, g.maxContinuousRequestTimeoutInSec}),
              std::vector<uint32_t>({11, 12, 13, 14, 15, 16, 17}));
    // The entry was an empty object, so its name is kept and its values are the defaults.
    EXPECT_EQ(ConfigTestLimits(config.events.limits), "[x 1 100 100 10 500]");

    // A later document with only some members leaves the rest as the first one set them; a resume
    // time-out of 0 keeps the previous one.
    const ConnectConfig later = ConfigTestRead("{\"connect\":{\"protocol_version\":0,\"session\":{\"resume_timeout_in_sec\":0,\"grouping\":{\"max_num_in_group\":40}}}}", config);
    EXPECT_FALSE(later.enabled);
    EXPECT_STREQ(later.eventsEndPoint.c_str(), "http://a/v1/events");
    // Zero is a valid protocol version and replaces the 2, unlike the zero time-out checked below.
    EXPECT_EQ(later.protocolVersion, 0);
    EXPECT_EQ(ConfigTestList(later.appRunningTimeoutInSec), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(later.session.resumeTimeoutInSec, 900);
    EXPECT_EQ(later.session.grouping.maxNumInGroup, 40u);
    EXPECT_EQ(later.session.grouping.maxNumInQueue, 11u);
    EXPECT_EQ(ConfigTestLimits(later.events.limits), "[x 1 100 100 10 500]");
}

TEST(ConnectConfigRead, IntervalListsTakeThePositiveOnesOfTheirFirstTwentyEntries)
{
    // Builds "[1,2,...,25]", five entries more than are read.
    std::string twentyFive = "[";
    for (int i = 1; i <= 25; ++i)
        twentyFive += std::to_string(i) + (i < 25 ? "," : "]");
    std::vector<int32_t> firstTwenty;
    for (int i = 1; i <= 20; ++i)
        firstTwenty.push_back(i);
    const std::vector<int32_t> appDefaults = {60, 120, 120, 300, 600, 900};
    const std::vector<int32_t> retryDefaults = {1, 2, 30, 60, 120, 300};
    struct Case
    {
        std::string list;
        // An empty list here stands for the defaults, which differ between the two settings. The
        // loop below puts in the right ones.
        std::vector<int32_t> app;    // defaults when empty
        std::vector<int32_t> retry;
    };
    // The limit of twenty counts entries before the filter is applied, not positive values: in the
    // last case the 7 is the 21st entry and is not reached, so the defaults stay. [-5,0,30] leaves
    // just 30, and a list without a positive entry leaves the defaults.
    const Case cases[] = {
        {"[0,0]", {}, {}},
        {"[0,45]", {45}, {45}},
        {twentyFive, firstTwenty, firstTwenty},
        {"[]", {}, {}},
        {"null", {}, {}},
        // A negative interval would fire every frame (or wait for ever as an unsigned delay).
        {"[-5,0,30]", {30}, {30}},
        {"[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,7]", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        // The same list goes into both settings in one document, so the two readers are held to
        // the same rule.
        const ConnectConfig config =
            ConfigTestRead("{\"connect\":{\"app_running_timeout_in_sec\":" + c.list + ",\"session\":{\"dispatch_retry_in_sec\":" + c.list + "}}}");
        EXPECT_EQ(ConfigTestList(config.appRunningTimeoutInSec), c.app.empty() ? appDefaults : c.app);
        EXPECT_EQ(ConfigTestList(config.session.dispatchRetryInSec), c.retry.empty() ? retryDefaults : c.retry);
    }
}

TEST(ConnectConfigRead, LimitMapsReadObjectsArraysAndNullAndRefuseOtherNodes)
{
    NamedLimitEventConfig previous;
    // An entry that was there before the read. It must be gone after an object, an array or null,
    // and still be there after a node that is refused.
    previous["old"] = LimitEventConfig();
    struct Case
    {
        const char* limits;
        const char* expected;
        bool refused;
    };
    // In the object case the second "a" sets limits to 7 and has 100 events per hour again, not
    // the 5 of the first "a". In the array case "level" keeps 5 and ignores 9. The output is
    // sorted by name, so the empty name comes first.
    const Case cases[] = {
        // An object: a repeated name takes the later value, read over the defaults.
        {"{\"a\":{\"max_event_per_hour\":5},\"b\":{\"enabled\":false,\"max_num_of_items\":3},\"a\":{\"limits\":7}}",
         "[a 1 7 100 10 500][b 0 100 100 3 500]", false},
        // An array of pairs: a repeated name keeps the first entry; a missing "first" is the empty
        // name and a missing "second" the defaults.
        {"[{\"first\":\"level\",\"second\":{\"max_event_per_hour\":5}},{\"first\":\"level\",\"second\":{\"max_event_per_hour\":9}},"
         "{\"second\":{\"max_total_items_size\":50}},{\"first\":\"bare\"}]",
         "[ 1 100 100 10 50][bare 1 100 100 10 500][level 1 100 5 10 500]", false},
        {"null", "", false},
        {"{}", "", false},
        {"3", "[old 1 100 100 10 500]", true},
        {"\"text\"", "[old 1 100 100 10 500]", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limits);
        // A new capture per case, so a message logged for one case cannot be counted for the next.
        LogMessageCapture log;
        ConnectConfig config;
        config.events.limits = previous;
        config = ConfigTestRead(std::string("{\"connect\":{\"events\":{\"limits\":") + c.limits + "}}}", config);
        EXPECT_EQ(ConfigTestLimits(config.events.limits), c.expected);
        // Checked both ways: a refused node must log the message, and an accepted one must not.
        EXPECT_EQ(ConfigTestLogged(log, "Unexpected node type."), c.refused);
    }

    // The reader serves any member name of the current object ("custom_limits" of "analytics").
    JSONRead reader("{\"custom_limits\":{\"shop\":{\"max_event_per_hour\":2}}}");
    NamedLimitEventConfig map;
    ReadNamedLimitEventConfig(reader, "custom_limits", map);
    // The member does not exist, so the map must keep the entry that the call before it read.
    ReadNamedLimitEventConfig(reader, "missing", map);
    EXPECT_EQ(ConfigTestLimits(map), "[shop 1 100 2 10 500]");
}
