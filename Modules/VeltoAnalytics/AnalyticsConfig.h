#pragma once
// The analytics service's configuration: the "analytics" key of the remote configuration, with the
// limits of custom events (one for events without a named limit, one per named event) and the
// named limits of other events, kept as read.
#include <cstdint>
#include <map>

#include "Runtime/Utilities/CoreString.h"

class JSONRead;

namespace VeltoEngine
{
namespace Analytics
{
    struct LimitEventConfig
    {
        bool enabled = true;                // "enabled"
        uint32_t nameLengthLimit = 100;     // "limits"
        uint32_t eventsPerHour = 100;       // "max_event_per_hour"
        uint32_t parameterCountLimit = 10;  // "max_num_of_items"
        uint32_t parameterSizeLimit = 500;  // "max_total_items_size"
    };

    using NamedLimitEventConfig = std::map<core::string, LimitEventConfig>;

    struct EventsConfig
    {
        LimitEventConfig customEvent;        // "custom_event"
        NamedLimitEventConfig customLimits;  // "custom_limits"
        NamedLimitEventConfig limits;        // "limits"
    };

    struct AnalyticsConfig
    {
        bool enabled = true;  // "enabled"
        EventsConfig events;  // "events"
    };

    // A limit's members present in the reader's current object, over the values given.
    void ReadLimitEventConfig(JSONRead& reader, LimitEventConfig& config);
    // The member `name` of the current object as a named-limit map: an object (each member an
    // event's limit, read over the defaults; a later duplicate wins), an array of {"first": name,
    // "second": limit} (the first duplicate wins), or null (empty); any other node logs
    // "Unexpected node type." and keeps the map. A missing member keeps it too.
    void ReadNamedLimitEventConfig(JSONRead& reader, const char* name, NamedLimitEventConfig& map);
    // The member "analytics" of the reader's root, when it is an object, over the configuration.
    void ReadAnalyticsConfig(JSONRead& reader, AnalyticsConfig& config);
}
}
