/*
 * Moves the serialized fields of script objects into byte vectors and back, so that tests can
 * compare exact bytes or check what a read leaves in an object. The work is done by
 * TransferScriptFields, whose first argument tells it which kind of transfer object it is given;
 * the helpers build that object over memory streams. The type tree read chains the steps: it makes
 * the nodes of the source's fields, writes the source's bytes, then reads the target by those
 * nodes. Listing command names stands apart and looks only at the class, not at an instance.
 */
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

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
        // Finish has to succeed before bytes is copied. A failed finish gives an empty vector, the
        // same result as an object that writes no fields.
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
        // Checked on both sides: a read past the data is out of bounds, and one that stops early
        // leaves the position below the size, so leftover bytes also give false. The position is
        // taken before End closes the reader.
        const bool whole = !input.IsOutOfBounds() && input.GetPosition() == int64_t(bytes.size());
        reader.End();
        return whole;
    }

    void GenerateFieldTree(TypeTree& tree, ScriptingObjectPtr instance)
    {
        TypeTreeGenerateTransfer transfer(tree, 0);
        // The fields need an open parent node. SafeReadFields opens its root with the same name
        // and type, so the two places have to change together.
        transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFields(kScriptTransferTypeTreeGenerate, &transfer, 0, instance, managed::ObjectGetClass(instance), nullptr);
        transfer.EndTransfer();
    }

    void SafeReadFields(ScriptingObjectPtr source, ScriptingObjectPtr target, uint32_t flags)
    {
        TypeTree tree;
        GenerateFieldTree(tree, source);
        // Tree and bytes must come from the same object, since the reader locates each stored
        // value by the tree's layout.
        const std::vector<uint8_t> written = WriteFields(source, nullptr, flags);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(written.data(), written.data() + written.size());
        MemoryCacheReader memory(bytes);
        CachedReader reader;
        reader.InitRead(memory, 0, bytes.size());
        CachedTransferStreamReader input(reader);
        TypeTreeReadTransfer read(input);
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), flags);
        ConversionFunction conversion = nullptr;
        (void)read.BeginTransfer("Base", "MonoBehaviour", &conversion, 0);  // the root always matches
        TransferScriptFields(kScriptTransferTypeTreeRead, &read, flags, target, managed::ObjectGetClass(target), nullptr);
        read.EndTransfer();
        reader.End();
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
