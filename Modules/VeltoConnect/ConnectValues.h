#pragma once
// What the connect client keeps across launches: the configuration ETag, the versions and device
// information it last reported, whether the application was installed before, and the custom-event
// counters.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class JSONRead;
class JSONWrite;

namespace VeltoEngine
{
namespace Connect
{
    class BasePersistentValues
    {
    public:
        virtual ~BasePersistentValues() = default;
        // Clears the ETag, the hash and the installed flag.
        virtual void Reset();
        // Members missing from the reader's object keep their values.
        virtual void Read(JSONRead& reader);
        virtual void Write(JSONWrite& writer) const;

        core::string configEtag;   // "config_etag"
        core::string engineVersion; // "engine_ver"
        core::string appVersion;   // "app_ver"
        uint32_t appInfoHash = 0;  // "app_info_hash"
        bool appInstalled = false; // "app_installed"
    };

    class PersistentValues : public BasePersistentValues
    {
    public:
        void Reset() override;
        void Read(JSONRead& reader) override;
        void Write(JSONWrite& writer) const override;

        uint64_t customEventTime = 0;  // "custom_event_time"
        uint32_t customEventCount = 0; // "custom_event_count"
    };
}
}
