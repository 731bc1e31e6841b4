/*
 * Reads the analytics settings from a JSON reader into an existing configuration, entering and
 * leaving one nested member at a time.
 */
#include "Modules/VeltoAnalytics/AnalyticsConfig.h"

#include "Modules/JSONSerialize/JSONRead.h"

namespace VeltoEngine
{
namespace Analytics
{
    void ReadAnalyticsConfig(JSONRead& reader, AnalyticsConfig& config)
    {
        if (!reader.BeginMember("analytics", 0, "ConfigValue"))
            return;
        // A value of the wrong type is entered and left unread: "analytics": 5 leaves the
        // configuration as it was.
        if (reader.IsCurrentObject())
        {
            reader.Transfer(config.enabled, "enabled");
            if (reader.BeginMember("events", 0, "EventsConfig"))
            {
                if (reader.IsCurrentObject())
                {
                    if (reader.BeginMember("custom_event", 0, "LimitEventConfig"))
                    {
                        if (reader.IsCurrentObject())
                            ::ReadLimitEventConfig(reader, config.events.customEvent);
                        reader.EndMember();
                    }
                    ::ReadNamedLimitEventConfig(reader, "custom_limits", config.events.customLimits);
                    ::ReadNamedLimitEventConfig(reader, "limits", config.events.limits);
                }
                // Pairs with the successful BeginMember, object or not; without it the outer
                // EndMember would close the wrong level.
                reader.EndMember();
            }
        }
        reader.EndMember();
    }
}
}
