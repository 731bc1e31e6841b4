#pragma once
// What the connect client keeps across launches: the configuration ETag, the versions and device
// information it last reported, whether the application was installed before, and the custom-event
// counters; and where they are kept: the file "values" of the analytics service's folder, or,
// where the application has no persistent data path, the player preference
// "velto.analytics_values". Either holds one JSON object with the members in the order
// "config_etag", "app_info_hash", "app_installed", "engine_ver", "app_ver", "custom_event_time",
// "custom_event_count".
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class CloudServiceHandler;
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

    extern const char* const kPersistentValuesFileName;    // "values"
    extern const char* const kPersistentValuesPreference;  // "velto.analytics_values"

    // The values as one line of JSON.
    core::string PersistentValuesToJson(const BasePersistentValues& values);
    // Reads the text's members into the values; members it lacks keep their values. False, with
    // the values untouched, when the text is not a JSON object (an empty text included).
    [[nodiscard]] bool ReadPersistentValuesJson(BasePersistentValues& values, const core::string& text);

    // Saves the values into the handler's "values" file, or, with a null handler, into the
    // preference. False when the file or the preference could not be written.
    [[nodiscard]] bool SavePersistentValues(const BasePersistentValues& values, CloudServiceHandler* valuesFileHandler);
    // Loads them from the same place. A missing or empty file or preference leaves the values as
    // they are and answers false; so does a text that does not parse, which also logs a warning
    // naming the file (or the preference) and the parse error.
    [[nodiscard]] bool LoadPersistentValues(BasePersistentValues& values, CloudServiceHandler* valuesFileHandler);
}
}
