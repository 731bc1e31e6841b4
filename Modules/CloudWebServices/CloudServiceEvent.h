#pragma once
// Cloud service events and their one-line JSON form. Every event of the analytics, connect and
// performance services derives CloudServiceEvent (or CloudServiceEventWithParam, which carries a
// parameter document) and adds its own fields in WriteFields. ToJson prints the event compactly:
//   version not 0: {"type":"<prefix>.<name>.v<version>","msg":{<fields>}} ("<name>.v<version>"
//                  without a prefix)
//   version 0:     {"type":"<name>",<fields>}
// Every event's fields begin (or, with parameters, end) with "ts", its queueing time in
// milliseconds since 1970.
#include <cstdint>

#include "Modules/CloudWebServices/CloudEventArchive.h"
#include "Runtime/Utilities/CoreString.h"

class JSONWrite;

namespace VeltoEngine
{
namespace CloudWebService
{
    class CloudServiceEvent
    {
    public:
        explicit CloudServiceEvent(const char* eventName, int32_t flags = 0);
        virtual ~CloudServiceEvent();
        CloudServiceEvent(const CloudServiceEvent&) = delete;
        CloudServiceEvent& operator=(const CloudServiceEvent&) = delete;

        // The event's members, into the writer's current object. The base writes "ts" only.
        virtual void WriteFields(JSONWrite& writer) const;

        core::string name;
        int32_t queueFlags;  // copied into the queued event's flags
        uint64_t timestamp;  // "ts"; set by the queueing client
        // CloudServiceEventWithParam: the member under which the parameters are written; empty:
        // the parameters' members are written among the event's own.
        core::string parameterName;
    };

    class CloudServiceEventWithParam : public CloudServiceEvent
    {
    public:
        explicit CloudServiceEventWithParam(const char* eventName, int32_t flags = 0);
        ~CloudServiceEventWithParam() override;

        // The parameter document, filled by the subclass (or its user) with top-level values.
        JSONWrite& GetParams() { return *m_Params; }
        const JSONWrite& GetParams() const { return *m_Params; }

        // The parameters (when the document has any member), then "ts".
        void WriteFields(JSONWrite& writer) const override;

    private:
        JSONWrite* m_Params;
    };

    // The report of a block folder that could not be deleted after sending: name "error", queue
    // flags 1 (posted at once).
    class DataErrorEvent : public CloudServiceEvent
    {
    public:
        struct FileResult
        {
            core::string name;
            int32_t result = 0;  // 1 when deleting the file alone succeeded
            int32_t locked = 0;
        };

        DataErrorEvent();
        // path = the archive folder, folder = the block's folder name, files from the report.
        DataErrorEvent(const core::string& archiveFolder, const core::string& blockFolder, const BlockDeletionReport& report);

        // "ts", "name":"delete_failed", then "custom_params":{"path","folder","files":[{"name",
        // "result","locked"},...]}.
        void WriteFields(JSONWrite& writer) const override;

        core::string path;
        core::string folder;
        FileResult files[2];  // "e", "s"
    };

    // The event's one-line JSON text (see the top of this file); prefix may be null or empty.
    core::string ToJson(const CloudServiceEvent& event, uint32_t version, const char* prefix);
}
}
