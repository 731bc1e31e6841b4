// The wire formats: an event's one-line JSON, the three post bodies made of a block's lines and its
// session header, and the report of an undeletable block folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/CloudEventArchive.h"
#include "Modules/CloudWebServices/CloudPostBody.h"
#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/JSONSerialize/JSONWrite.h"

namespace cloudpostbodytest
{
    using VeltoEngine::CloudWebService::BuildEventsPostBody;
    using VeltoEngine::CloudWebService::PostBodyCounts;
    using VeltoEngine::CloudWebService::PostBodyKeys;
    using VeltoEngine::CloudWebService::QueuedEvent;

    // Queued events of the given lines and flags, released with the list.
    class EventList
    {
    public:
        EventList(std::initializer_list<std::pair<const char*, uint32_t>> lines)
        {
            for (const auto& line : lines)
                events.push_back(QueuedEvent::Create(line.first, line.second));
        }
        ~EventList()
        {
            for (QueuedEvent* event : events)
                event->Release();
        }
        EventList(const EventList&) = delete;
        EventList& operator=(const EventList&) = delete;
        std::vector<QueuedEvent*> events;
    };

    struct BuiltBody
    {
        bool built;
        std::string body;
        PostBodyCounts counts;
    };

    // The body of the list's first `count` events (all when count is npos).
    BuiltBody Build(uint32_t format, const EventList& list, const char* header, const PostBodyKeys& keys = PostBodyKeys(),
                    size_t count = std::string::npos)
    {
        BuiltBody result;
        core::string body = "left over";
        count = std::min(count, list.events.size());
        result.built = BuildEventsPostBody(format, list.events.data(), count, header, keys, body, result.counts);
        result.body = body.c_str();
        return result;
    }

    TEST(CloudPostBodyTest, BodiesOfEachFormatReadExactly)
    {
        const EventList list = {{"{\"a\":1}", 0}, {"[1,2]", 0}, {"{\"b\":2}", 1}, {"", 0}, {"{\"c\":3", 1}, {"{\"d\":4}", 1}};
        struct Case
        {
            const char* name;
            uint32_t format;
            const char* header;
            size_t count;
            const char* body;
        };
        const Case cases[] = {
            {"format 1 with header", 1, "{\"h\":1}", 6, "{\"header\":{\"h\":1},\"events\":[{\"a\":1},{\"b\":2},{\"d\":4}]}"},
            {"format 1 without header", 1, "", 6, "{\"events\":[{\"a\":1},{\"b\":2},{\"d\":4}]}"},
            {"format 1, the first events only", 1, "{}", 2, "{\"header\":{},\"events\":[{\"a\":1}]}"},
            {"format 2 with header", 2, "{\"h\":1}", 6, "{\"common\":{\"h\":1}}\n{\"a\":1}\n{\"b\":2}\n{\"d\":4}\n"},
            {"format 2 without header", 2, "", 6, "{\"a\":1}\n{\"b\":2}\n{\"d\":4}\n"},
            {"another format is format 2", 0, "", 1, "{\"a\":1}\n"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const BuiltBody built = Build(c.format, list, c.header, PostBodyKeys(), c.count);
            EXPECT_TRUE(built.built);
            EXPECT_EQ(built.body, c.body);
        }

        const BuiltBody all = Build(1, list, "");
        EXPECT_EQ(all.counts.written, 3u);
        EXPECT_EQ(all.counts.flagged, 2u);
        EXPECT_EQ(all.counts.skipped, 3u) << "the array, the empty line and the unclosed object";
    }

    TEST(CloudPostBodyTest, FormatThreeSendsTheFirstEventUnchanged)
    {
        const EventList list = {{" {\"x\": [1, 2]}  ", 1}, {"{\"second\":1}", 0}};
        const BuiltBody built = Build(3, list, "{\"h\":1}");
        ASSERT_TRUE(built.built);
        EXPECT_EQ(built.body, " {\"x\": [1, 2]}  ");
        EXPECT_EQ(built.counts.written, 1u);
        EXPECT_EQ(built.counts.flagged, 0u);
        EXPECT_EQ(built.counts.skipped, 0u);

        struct UrlCase
        {
            const char* key;
            const char* url;
        };
        const UrlCase urls[] = {{"3|http://host/p?q=1", "http://host/p?q=1"}, {"3|a|b", "a|b"}, {"3|", "3|"}, {"plain", "plain"}};
        for (const UrlCase& u : urls)
            EXPECT_STREQ(VeltoEngine::CloudWebService::GetOwnRequestUrl(u.key).c_str(), u.url) << u.key;
    }

    TEST(CloudPostBodyTest, NoBodyWhenEveryEventIsSkippedAndTheKeysAreTheConfigured)
    {
        const EventList skipped = {{"[1]", 1}, {"text", 0}, {"}{", 0}};
        for (uint32_t format : {1u, 2u})
        {
            const BuiltBody built = Build(format, skipped, "{\"h\":1}");
            EXPECT_FALSE(built.built);
            EXPECT_EQ(built.body, "");
            EXPECT_EQ(built.counts.written, 0u);
            EXPECT_EQ(built.counts.skipped, 3u);
        }
        EXPECT_FALSE(Build(1, EventList{}, "{}").built);

        PostBodyKeys keys;
        keys.header = "hd";
        keys.common = "cm";
        keys.events = "ev";
        const EventList list = {{"{}", 0}};
        EXPECT_EQ(Build(1, list, "{\"h\":1}", keys).body, "{\"hd\":{\"h\":1},\"ev\":[{}]}");
        EXPECT_EQ(Build(2, list, "{\"h\":1}", keys).body, "{\"cm\":{\"h\":1}}\n{}\n");
    }

    // An event with a few fields of its own.
    class CloudPostBodyTestEvent : public VeltoEngine::CloudWebService::CloudServiceEvent
    {
    public:
        CloudPostBodyTestEvent() : CloudServiceEvent("appStart") { timestamp = 1700000000123ull; }
        void WriteFields(JSONWrite& writer) const override
        {
            CloudServiceEvent::WriteFields(writer);
            writer.TransferCString("he said \"hi\"", "quote");
            writer.Transfer(int32_t(-3), "delta");
        }
    };

    TEST(CloudServiceEventTest, TypeNamesAndFieldsByVersionAndPrefix)
    {
        const CloudPostBodyTestEvent event;
        struct Case
        {
            uint32_t version;
            const char* prefix;
            const char* json;
        };
        const Case cases[] = {
            {2, "analytics", "{\"type\":\"analytics.appStart.v2\",\"msg\":{\"ts\":1700000000123,\"quote\":\"he said \\\"hi\\\"\",\"delta\":-3}}"},
            {1, nullptr, "{\"type\":\"appStart.v1\",\"msg\":{\"ts\":1700000000123,\"quote\":\"he said \\\"hi\\\"\",\"delta\":-3}}"},
            {1, "", "{\"type\":\"appStart.v1\",\"msg\":{\"ts\":1700000000123,\"quote\":\"he said \\\"hi\\\"\",\"delta\":-3}}"},
            {0, "ignored", "{\"type\":\"appStart\",\"ts\":1700000000123,\"quote\":\"he said \\\"hi\\\"\",\"delta\":-3}"},
        };
        for (const Case& c : cases)
            EXPECT_STREQ(VeltoEngine::CloudWebService::ToJson(event, c.version, c.prefix).c_str(), c.json) << c.version;
    }

    TEST(CloudServiceEventTest, ParametersAreNestedUnderTheirNameOrMergedAndAnEmptyDocumentWritesOnlyTheTime)
    {
        VeltoEngine::CloudWebService::CloudServiceEventWithParam event("custom");
        event.timestamp = 5;
        EXPECT_STREQ(ToJson(event, 1, "p").c_str(), "{\"type\":\"p.custom.v1\",\"msg\":{\"ts\":5}}");
        event.parameterName = "custom_params";
        EXPECT_STREQ(ToJson(event, 1, "p").c_str(), "{\"type\":\"p.custom.v1\",\"msg\":{\"ts\":5}}");

        event.GetParams().TransferCString("v", "k");
        event.GetParams().Transfer(int32_t(3), "n");
        EXPECT_STREQ(ToJson(event, 1, "p").c_str(), "{\"type\":\"p.custom.v1\",\"msg\":{\"custom_params\":{\"k\":\"v\",\"n\":3},\"ts\":5}}");
        event.parameterName.clear();
        EXPECT_STREQ(ToJson(event, 1, "p").c_str(), "{\"type\":\"p.custom.v1\",\"msg\":{\"k\":\"v\",\"n\":3,\"ts\":5}}");
        // Writing does not use the parameters up.
        EXPECT_STREQ(ToJson(event, 0, nullptr).c_str(), "{\"type\":\"custom\",\"k\":\"v\",\"n\":3,\"ts\":5}");
    }

    TEST(CloudServiceEventTest, AnUndeletableFolderIsReportedAloneInTheBlocksFormat)
    {
        VeltoEngine::CloudWebService::DataBlock block;
        block.folderName = "170000000000007.1a2b3c4d";
        block.deletionReport.eventsDeleted = 1;
        block.deletionReport.headerLocked = 1;
        const VeltoEngine::CloudWebService::DataErrorEvent report("/data/ArchivedEvents", block.folderName, block.deletionReport);
        EXPECT_EQ(report.queueFlags, 1);
        const std::string json = ToJson(report, 0, nullptr).c_str();
        EXPECT_EQ(json, "{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{\"path\":\"/data/ArchivedEvents\","
                        "\"folder\":\"170000000000007.1a2b3c4d\",\"files\":[{\"name\":\"e\",\"result\":1,\"locked\":0},"
                        "{\"name\":\"s\",\"result\":0,\"locked\":1}]}}");

        using VeltoEngine::CloudWebService::BuildDataErrorPostBody;
        const PostBodyKeys keys;
        EXPECT_EQ(std::string(BuildDataErrorPostBody(1, "/data/ArchivedEvents", block, keys).c_str()), "{\"events\":[" + json + "]}");
        EXPECT_EQ(std::string(BuildDataErrorPostBody(2, "/data/ArchivedEvents", block, keys).c_str()), json) << "no final line feed";
        block.header = "{\"h\":1}";
        EXPECT_EQ(std::string(BuildDataErrorPostBody(1, "/data/ArchivedEvents", block, keys).c_str()),
                  "{\"header\":{\"h\":1},\"events\":[" + json + "]}");
        EXPECT_EQ(std::string(BuildDataErrorPostBody(2, "/data/ArchivedEvents", block, keys).c_str()), "{\"common\":{\"h\":1}}\n" + json);
    }
}
