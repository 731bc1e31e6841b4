#include "Modules/CloudWebServices/CloudServiceEvent.h"

#include <charconv>
#include <cstring>

#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/StringFormat.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    CloudServiceEvent::CloudServiceEvent(const char* eventName, int32_t flags)
        : name(eventName, kMemCloudService), queueFlags(flags), timestamp(0), parameterName(kMemCloudService)
    {
    }

    CloudServiceEvent::~CloudServiceEvent() = default;

    void CloudServiceEvent::WriteFields(JSONWrite& writer) const
    {
        writer.Transfer(timestamp, "ts");
    }

    CloudServiceEventWithParam::CloudServiceEventWithParam(const char* eventName, int32_t flags)
        : CloudServiceEvent(eventName, flags), m_Params(VELTO_NEW(JSONWrite, kMemCloudService))
    {
    }

    CloudServiceEventWithParam::~CloudServiceEventWithParam()
    {
        VELTO_DELETE(m_Params, kMemCloudService);
    }

    void CloudServiceEventWithParam::WriteFields(JSONWrite& writer) const
    {
        if (m_Params->HasMembers())
        {
            if (!parameterName.empty())
                writer.TransferDocument(*m_Params, parameterName.c_str());
            else
                writer.AppendMembers(*m_Params);
        }
        CloudServiceEvent::WriteFields(writer);
    }

    DataErrorEvent::DataErrorEvent() : CloudServiceEvent("error", int32_t(kQueuedEventPostAtOnce)), path(kMemCloudService), folder(kMemCloudService)
    {
        files[0].name = "e";
        files[1].name = "s";
    }

    DataErrorEvent::DataErrorEvent(const core::string& archiveFolder, const core::string& blockFolder, const BlockDeletionReport& report)
        : DataErrorEvent()
    {
        path = archiveFolder;
        folder = blockFolder;
        files[0].result = report.eventsDeleted;
        files[0].locked = report.eventsLocked;
        files[1].result = report.headerDeleted;
        files[1].locked = report.headerLocked;
    }

    void DataErrorEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        writer.TransferCString("delete_failed", "name");
        if (!writer.BeginObject("custom_params"))
            return;
        writer.Transfer(path, "path");
        writer.Transfer(folder, "folder");
        if (writer.BeginArray("files"))
        {
            for (const FileResult& file : files)
            {
                if (!writer.BeginObject("data"))
                    continue;
                writer.Transfer(file.name, "name");
                writer.Transfer(file.result, "result");
                writer.Transfer(file.locked, "locked");
                writer.EndObject();
            }
            writer.EndArray();
        }
        writer.EndObject();
    }

    core::string ToJson(const CloudServiceEvent& event, uint32_t version, const char* prefix)
    {
        JSONWrite writer;
        if (version != 0)
        {
            // "prefix.name.vN", or "name.vN" without a prefix; written in place, as each event of
            // a post is made into text.
            char type[160];
            char* end = type;
            char* const last = type + sizeof(type) - 12;  // room for ".v", the number and the NUL
            const auto append = [&](const char* text, size_t length) {
                if (end != nullptr && length <= size_t(last - end))
                {
                    std::memcpy(end, text, length);
                    end += length;
                }
                else
                    end = nullptr;
            };
            if (prefix != nullptr && prefix[0] != '\0')
            {
                append(prefix, std::strlen(prefix));
                append(".", 1);
            }
            append(event.name.c_str(), event.name.size());
            if (end != nullptr)
            {
                *end++ = '.';
                *end++ = 'v';
                end = std::to_chars(end, type + sizeof(type) - 1, version).ptr;
                *end = '\0';
                writer.TransferCString(type, "type");
            }
            else
                writer.Transfer(prefix != nullptr && prefix[0] != '\0' ? Format("%s.%s.v%u", prefix, event.name.c_str(), version)
                                                                       : Format("%s.v%u", event.name.c_str(), version),
                                "type");
            if (writer.BeginObject("msg"))
            {
                event.WriteFields(writer);
                writer.EndObject();
            }
        }
        else
        {
            writer.Transfer(event.name, "type");
            event.WriteFields(writer);
        }
        core::string text(kMemCloudService);
        writer.OutputToString(text);
        return text;
    }
}
}
