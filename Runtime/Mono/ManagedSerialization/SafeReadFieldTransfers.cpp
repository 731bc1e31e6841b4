// The safe read of script fields through a stored type tree: each field is found by name (or an
// allowed old name), converted when its stored type differs, and left alone when it is not stored.
#include <string>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldInternals.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldTransfers.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/CoreString.h"

namespace safereadfields
{
    TypeTreeReadTransfer& Reader(CommandExecutionContext& context) { return *static_cast<TypeTreeReadTransfer*>(context.transfer); }
    void* Address(const ScriptFieldDescription& field, const CommandExecutionContext& context) { return context.target.FieldAddress(field.offset); }

    template<class T>
    void ReadScalar(TypeTreeReadTransfer& transfer, void* data, const char* name, const char* typeName)
    {
        transfer.TransferWithTypeString(*static_cast<T*>(data), name, typeName);
    }

    template<class T, const char* kTypeName>
    void ScalarValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ReadScalar<T>(Reader(context), Address(field, context), field.name, kTypeName);
    }

    // A stored string; "" when stored with a type nothing converts to a string.
    bool ReadString(TypeTreeReadTransfer& transfer, const char* name, managed::Object*& slot)
    {
        ConversionFunction conversion = nullptr;
        const int32_t match = transfer.BeginTransfer(name, "string", &conversion, 0);
        if (match == kSafeReadNotFound)
            return false;
        core::string text;
        if (match > 0)
            SerializeTraits<core::string>::Transfer(text, transfer);
        transfer.EndTransfer();
        slot = reinterpret_cast<managed::Object*>(managed::StringNewLength(text.c_str(), text.size()));
        return true;
    }

    void StringValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        (void)ReadString(Reader(context), field.name, *static_cast<managed::Object**>(Address(field, context)));  // a missing field keeps its value
    }

    // Children of a stored value type: each one found by name, the others keep their values.
    void ReadFloats(TypeTreeReadTransfer& transfer, const char* name, const char* typeName, float* values, const char* const* names, int count)
    {
        ConversionFunction conversion = nullptr;
        if (transfer.BeginTransfer(name, typeName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return;
        for (int i = 0; i < count; ++i)
            transfer.Transfer(values[i], names[i]);
        transfer.EndTransfer();
    }

    void Vector3Value(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        static const char* const kNames[] = {"x", "y", "z"};
        ReadFloats(Reader(context), field.name, "Vector3f", static_cast<float*>(Address(field, context)), kNames, 3);
    }

    void MatrixValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Node "eRC" holds float number 4 * C + R.
        static const char* const kNames[16] = {"e00", "e10", "e20", "e30", "e01", "e11", "e21", "e31",
                                               "e02", "e12", "e22", "e32", "e03", "e13", "e23", "e33"};
        ReadFloats(Reader(context), field.name, "Matrix4x4f", static_cast<float*>(Address(field, context)), kNames, 16);
    }

    void Color32Value(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        ConversionFunction conversion = nullptr;
        if (transfer.BeginTransfer(field.name, "ColorRGBA", &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return;
        transfer.Transfer(*static_cast<uint32_t*>(Address(field, context)), "rgba");
        transfer.EndTransfer();
    }

    void ReferenceValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        ConversionFunction conversion = nullptr;
        if (transfer.BeginTransfer(field.name, "PPtr<$>", &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return;
        int32_t instanceID = 0;
        transfer.TransferPPtr(instanceID, field.metaFlags);
        transfer.EndTransfer();
        *static_cast<managed::Object**>(Address(field, context)) = streamedfields::ReferenceForInstanceID(instanceID, field.klass);
    }

    // Opens a stored array field; the count, checked against the data, or -1 when it is not stored.
    int32_t BeginArray(TypeTreeReadTransfer& transfer, const char* name, const char* typeName)
    {
        ConversionFunction conversion = nullptr;
        if (transfer.BeginTransfer(name, typeName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return -1;
        int32_t count = 0;
        if (!transfer.BeginArrayTransfer("Array", "Array", count))
        {
            transfer.EndTransfer();
            return -1;
        }
        TransferStreamReader& stream = transfer.GetStream();
        if (count < 0 || !stream.CheckRange(stream.GetPosition(), count))
        {
            transfer.EndArrayTransfer();
            transfer.EndTransfer();
            return -1;
        }
        return count;
    }
    void EndArray(TypeTreeReadTransfer& transfer)
    {
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }

    template<class T, const char* kTypeName>
    void ScalarArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        const int32_t count = BeginArray(transfer, field.name, "vector");
        if (count < 0)
            return;
        streamedfields::ArrayAccess access{&field, &context};
        access.Init(true);
        access.Resize(count);
        for (int32_t i = 0; i < count; ++i)
            ReadScalar<T>(transfer, access.Element(size_t(i)), "data", kTypeName);
        access.Store();
        EndArray(transfer);
    }

    void StringArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        const int32_t count = BeginArray(transfer, field.name, "vector");
        if (count < 0)
            return;
        streamedfields::ArrayAccess access{&field, &context};
        access.Init(true);
        access.Resize(count);
        for (int32_t i = 0; i < count; ++i)
        {
            managed::Object* text = reinterpret_cast<managed::Object*>(managed::StringNew(""));
            (void)ReadString(transfer, "data", text);  // a missing element stays ""
            managed::ArraySetRef(access.array, size_t(i), text);
        }
        access.Store();
        EndArray(transfer);
    }

    void ReferenceArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        const int32_t count = BeginArray(transfer, field.name, "vector");
        if (count < 0)
            return;
        streamedfields::ArrayAccess access{&field, &context};
        access.Init(true);
        access.Resize(count);
        for (int32_t i = 0; i < count; ++i)
        {
            ConversionFunction conversion = nullptr;
            int32_t instanceID = 0;
            if (transfer.BeginTransfer("data", "PPtr<$>", &conversion, kSafeReadIgnoreTypeName) != kSafeReadNotFound)
            {
                transfer.TransferPPtr(instanceID, 0);
                transfer.EndTransfer();
            }
            managed::ArraySetRef(access.array, size_t(i), streamedfields::ReferenceForInstanceID(instanceID, field.elementClass));
        }
        access.Store();
        EndArray(transfer);
    }

    void NestedClass(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        ConversionFunction conversion = nullptr;
        if (transfer.BeginTransfer(field.name, managed::ClassGetName(field.klass), &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
        {
            context.iterator->current += field.nestedCommandCount;
            return;
        }
        streamedfields::NestedClassCommand(field, context);
        transfer.EndTransfer();
    }

    void NestedClassArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        const SerializationCommand* first = context.iterator->current;
        context.iterator->current += field.nestedCommandCount;
        const int32_t count = BeginArray(transfer, field.name, field.elementClassName);
        if (count < 0)
            return;
        streamedfields::ArrayAccess access{&field, &context};
        access.Init(true);
        access.Resize(count);
        for (int32_t i = 0; i < count; ++i)
        {
            TransferTarget target;
            target.klass = field.elementClass;
            if (field.isValueType)
            {
                target.isObject = false;
                target.data = access.array;
                target.baseOffset = 32 + i * field.elementSize;
            }
            else
            {
                managed::Object* element = managed::ArrayGetRef(access.array, size_t(i));
                if (element == nullptr)
                {
                    element = streamedfields::NewConstructed(field.elementClass);
                    managed::ArraySetRef(access.array, size_t(i), element);
                }
                target.data = element;
            }
            ConversionFunction conversion = nullptr;
            if (transfer.BeginTransfer("data", field.elementClassName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
                continue;
            streamedfields::RunRange(first, field.nestedCommandCount, context, target);
            transfer.EndTransfer();
        }
        access.Store();
        EndArray(transfer);
    }

    constexpr char kInt[] = "int", kUInt8[] = "UInt8", kFloat[] = "float", kSInt16[] = "SInt16", kSInt64[] = "SInt64", kUInt16[] = "UInt16",
                   kSInt8[] = "SInt8", kUInt32[] = "unsigned int", kUInt64[] = "UInt64", kDouble[] = "double";
}

void FillTypeTreeReadCallbackTable(TransferCallbackTable& table)
{
    using namespace safereadfields;
    // The read table's classes, order and flags, with this kind's callbacks.
    FillStreamReadCallbackTable(table);
    // Rows without a safe read of their own get no command.
    for (TransferCallbackEntry& entry : table.entries)
        entry.value = entry.array = entry.fixedBuffer = nullptr;
    auto set = [&table](const char* nameSpace, const char* name, SerializationCommandCallback value, SerializationCommandCallback array)
    {
        managed::Class* klass = nameSpace[0] == 'S' ? managed::GetCoreClass(nameSpace, name)
                                                    : managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), nameSpace, name);
        for (TransferCallbackEntry& entry : table.entries)
            if (entry.klass == klass)
            {
                entry.value = value;
                entry.array = array;
                entry.fixedBuffer = nullptr;
            }
    };
    set("System", "Int32", &ScalarValue<int32_t, kInt>, &ScalarArray<int32_t, kInt>);
    set("System", "Boolean", &ScalarValue<uint8_t, kUInt8>, &ScalarArray<uint8_t, kUInt8>);
    set("System", "Single", &ScalarValue<float, kFloat>, &ScalarArray<float, kFloat>);
    set("System", "String", &StringValue, &StringArray);
    set("VeltoEngine", "Vector3", &Vector3Value, nullptr);
    set("System", "Byte", &ScalarValue<uint8_t, kUInt8>, &ScalarArray<uint8_t, kUInt8>);
    set("System", "Int16", &ScalarValue<int16_t, kSInt16>, &ScalarArray<int16_t, kSInt16>);
    set("System", "Int64", &ScalarValue<int64_t, kSInt64>, &ScalarArray<int64_t, kSInt64>);
    set("System", "Char", &ScalarValue<uint16_t, kUInt16>, &ScalarArray<uint16_t, kUInt16>);
    set("VeltoEngine", "Matrix4x4", &MatrixValue, nullptr);
    set("VeltoEngine", "Color32", &Color32Value, nullptr);
    set("System", "SByte", &ScalarValue<int8_t, kSInt8>, &ScalarArray<int8_t, kSInt8>);
    set("System", "UInt16", &ScalarValue<uint16_t, kUInt16>, &ScalarArray<uint16_t, kUInt16>);
    set("System", "UInt32", &ScalarValue<uint32_t, kUInt32>, &ScalarArray<uint32_t, kUInt32>);
    set("System", "UInt64", &ScalarValue<uint64_t, kUInt64>, &ScalarArray<uint64_t, kUInt64>);
    set("System", "Double", &ScalarValue<double, kDouble>, &ScalarArray<double, kDouble>);
    table.nestedClassCommand = &NestedClass;
    table.nestedClassArrayElementCommand = &NestedClassArray;
    table.engineObjectEntry.value = &ReferenceValue;
    table.engineObjectEntry.array = &ReferenceArray;
}
