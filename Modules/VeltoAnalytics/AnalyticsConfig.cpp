#include "Modules/VeltoAnalytics/AnalyticsConfig.h"

#include "Modules/JSONSerialize/JSONRead.h"
#include "Runtime/Logging/LogAssert.h"

namespace VeltoEngine
{
namespace Analytics
{
    void ReadLimitEventConfig(JSONRead& reader, LimitEventConfig& config)
    {
        reader.Transfer(config.enabled, "enabled");
        reader.Transfer(config.nameLengthLimit, "limits");
        reader.Transfer(config.eventsPerHour, "max_event_per_hour");
        reader.Transfer(config.parameterCountLimit, "max_num_of_items");
        reader.Transfer(config.parameterSizeLimit, "max_total_items_size");
    }

    void ReadNamedLimitEventConfig(JSONRead& reader, const char* name, NamedLimitEventConfig& map)
    {
        if (!reader.BeginMember(name, 0, "NamedLimitEventConfig"))
            return;
        if (reader.IsCurrentObject())
        {
            map.clear();
            const size_t count = reader.GetCurrentMemberCount();
            for (size_t i = 0; i < count; ++i)
            {
                core::string eventName(reader.BeginObjectMember(i, "LimitEventConfig"));
                LimitEventConfig limit;
                ReadLimitEventConfig(reader, limit);
                map[eventName] = limit;
                reader.EndObjectMember();
            }
        }
        else if (reader.IsCurrentArray())
        {
            map.clear();
            const size_t count = reader.GetCurrentArraySize();
            for (size_t i = 0; i < count; ++i)
            {
                reader.BeginArrayElement(i, "pair");
                core::string eventName;
                reader.Transfer(eventName, "first");
                LimitEventConfig limit;
                if (reader.BeginMember("second", 0, "LimitEventConfig"))
                {
                    ReadLimitEventConfig(reader, limit);
                    reader.EndMember();
                }
                map.emplace(eventName, limit);
                reader.EndArrayElement();
            }
        }
        else if (reader.IsCurrentNull())
            map.clear();
        else
            ErrorString("Unexpected node type.");
        reader.EndMember();
    }

    void ReadAnalyticsConfig(JSONRead& reader, AnalyticsConfig& config)
    {
        if (!reader.BeginMember("analytics", 0, "ConfigValue"))
            return;
        if (reader.IsCurrentObject())
        {
            reader.Transfer(config.enabled, "enabled");
            if (reader.BeginMember("events", 0, "EventsConfig"))
            {
                if (reader.IsCurrentObject())
                {
                    if (reader.BeginMember("custom_event", 0, "LimitEventConfig"))
                    {
                        ReadLimitEventConfig(reader, config.events.customEvent);
                        reader.EndMember();
                    }
                    ReadNamedLimitEventConfig(reader, "custom_limits", config.events.customLimits);
                    ReadNamedLimitEventConfig(reader, "limits", config.events.limits);
                }
                reader.EndMember();
            }
        }
        reader.EndMember();
    }
}
}
