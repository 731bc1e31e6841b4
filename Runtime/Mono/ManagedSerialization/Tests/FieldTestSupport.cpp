#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

namespace field_fixtures
{
    std::vector<uint8_t> WriteFields(ScriptingObjectPtr instance, MonoScriptCache* cache, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        CachedWriter writer;
        writer.InitWrite(sink);
        CachedTransferStreamWriter output(writer);
        StreamWriteTransfer write(output, flags);
        TransferScriptFields(kScriptTransferStreamWrite, &write, flags, instance, managed::ObjectGetClass(instance), cache);
        if (!writer.Finish())
            return {};
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    bool ReadFields(const std::vector<uint8_t>& data, ScriptingObjectPtr instance, MonoScriptCache* cache, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data.data(), data.data() + data.size());
        MemoryCacheReader source(bytes);
        CachedReader reader;
        reader.InitRead(source, 0, bytes.size());
        CachedTransferStreamReader input(reader);
        StreamReadTransfer read(input, flags);
        TransferScriptFields(kScriptTransferStreamRead, &read, flags, instance, managed::ObjectGetClass(instance), cache);
        const bool whole = !input.IsOutOfBounds() && input.GetPosition() == int64_t(bytes.size());
        reader.End();
        return whole;
    }

    std::vector<std::string> CommandNames(ScriptingClassPtr klass, uint16_t key)
    {
        SerializationCommandList list;
        BuildSerializationCommands(klass, key, list);
        std::vector<std::string> names;
        for (const SerializationCommand& command : list.commands)
            names.push_back(command.field.name != nullptr ? command.field.name : "");
        return names;
    }
}
