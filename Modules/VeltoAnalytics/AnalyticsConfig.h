#pragma once
// The analytics service's configuration: the "analytics" key of the remote configuration, with the
// limits of custom events (one for events without a named limit, one per named event) and the
// named limits of other events, kept as read. The limit records and their readers are the
// configuration registry's (ConnectConfig.h).
#include "Modules/VeltoConnect/ConnectConfig.h"

class JSONRead;

namespace VeltoEngine
{
namespace Analytics
{
    struct EventsConfig
    {
        LimitEventConfig customEvent;        // "custom_event"
        NamedLimitEventConfig customLimits;  // "custom_limits"
        NamedLimitEventConfig limits;        // "limits" (kept, unused)
    };

    struct AnalyticsConfig
    {
        bool enabled = true;  // "enabled"
        EventsConfig events;  // "events"
    };

    // The member "analytics" of the reader's root, when it is an object, over the configuration:
    // "custom_event" over its current values, "custom_limits" and "limits" by the named-limit map
    // rules. Missing members keep their values.
    void ReadAnalyticsConfig(JSONRead& reader, AnalyticsConfig& config);
}
}
