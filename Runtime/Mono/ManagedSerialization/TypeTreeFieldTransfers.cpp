// The type-tree generation of script fields: the nodes of every field type, of arrays, nested classes
// and engine object references. The managed values are never read: the nodes describe the types.
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/TypeTreeFieldTransfers.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Utilities/CoreString.h"

namespace typetreefields
{
    TypeTreeGenerateTransfer& Generator(CommandExecutionContext& context) { return *static_cast<TypeTreeGenerateTransfer*>(context.transfer); }

    constexpr uint32_t kMarkedFlag = 0x200000;

    // One node of a scalar type; aligned when the table says so.
    template<class T>
    void ScalarNode(TypeTreeGenerateTransfer& transfer, const char* name, const char* typeName, uint32_t metaFlags, bool aligned)
    {
        T value{};
        transfer.BeginTransfer(name, typeName, &value, metaFlags);
        transfer.TransferBasicData(value);
        transfer.EndTransfer();
        if (aligned)
            transfer.Align();
    }

    struct RowType
    {
        const char* typeName;
        int kind;  // 0 scalar, 1 Vector3, 2 Matrix4x4, 3 Color32, 4 string
        int scalarSize;
        bool aligned;
    };

    void FloatChildren(TypeTreeGenerateTransfer& transfer, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            ScalarNode<float>(transfer, name, "float", 0, false);
    }

    void RowChildren(TypeTreeGenerateTransfer& transfer, const RowType& row)
    {
        switch (row.kind)
        {
            case 1:
                FloatChildren(transfer, {"x", "y", "z"});
                break;
            case 2:
            {
                static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                       "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
                for (const char* name : kNames)
                    ScalarNode<float>(transfer, name, "float", 0, false);
                break;
            }
            case 3:
                transfer.SetVersion(2);
                ScalarNode<uint32_t>(transfer, "rgba", "unsigned int", 1, false);
                break;
            default:
                break;
        }
    }

    // The node of one value of the row.
    void RowNode(TypeTreeGenerateTransfer& transfer, const RowType& row, const char* name, uint32_t metaFlags)
    {
        switch (row.kind)
        {
            case 0:
                switch (row.scalarSize)
                {
                    case 1:
                        ScalarNode<uint8_t>(transfer, name, row.typeName, metaFlags, row.aligned);
                        break;
                    case 2:
                        ScalarNode<uint16_t>(transfer, name, row.typeName, metaFlags, row.aligned);
                        break;
                    case 4:
                        ScalarNode<uint32_t>(transfer, name, row.typeName, metaFlags, row.aligned);
                        break;
                    default:
                        ScalarNode<uint64_t>(transfer, name, row.typeName, metaFlags, row.aligned);
                        break;
                }
                return;
            case 4:
            {
                core::string text;
                transfer.Transfer(text, name, metaFlags);
                return;
            }
            default:
            {
                const uint32_t own = row.kind == 1 ? kMarkedFlag : 0;
                transfer.BeginTransfer(name, row.typeName, nullptr, metaFlags | own);
                RowChildren(transfer, row);
                transfer.EndTransfer();
                return;
            }
        }
    }

    template<const RowType& kRow>
    void RowValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        RowNode(Generator(context), kRow, field.name, field.metaFlags);
    }

    template<const RowType& kRow>
    void RowArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeGenerateTransfer& transfer = Generator(context);
        int32_t size = 0;
        transfer.BeginTransfer(field.name, "vector", nullptr, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", &size, 0);
        RowNode(transfer, kRow, "data", 0);
        transfer.EndArrayTransfer();
        transfer.Align();
        transfer.EndTransfer();
        if (kRow.kind == 0 && kRow.scalarSize < 4)
            transfer.Align();
    }

    constexpr RowType kInt{"int", 0, 4, false};
    constexpr RowType kBool{"UInt8", 0, 1, true};
    constexpr RowType kFloat{"float", 0, 4, false};
    constexpr RowType kString{"string", 4, 0, false};
    constexpr RowType kVector3{"Vector3f", 1, 0, false};
    constexpr RowType kShort{"SInt16", 0, 2, true};
    constexpr RowType kLong{"SInt64", 0, 8, false};
    constexpr RowType kChar{"UInt16", 0, 2, true};
    constexpr RowType kMatrix{"Matrix4x4f", 2, 0, false};
    constexpr RowType kColor32{"ColorRGBA", 3, 0, false};
    constexpr RowType kSByte{"SInt8", 0, 1, true};
    constexpr RowType kUInt{"unsigned int", 0, 4, false};
    constexpr RowType kULong{"UInt64", 0, 8, false};
    constexpr RowType kDouble{"double", 0, 8, false};

    // "PPtr<$Class>": the class name is not cut, however long.
    std::string ReferenceTypeName(ScriptingClassPtr klass) { return std::string("PPtr<$") + (klass != nullptr ? managed::ClassGetName(klass) : "") + ">"; }

    void ReferenceValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeGenerateTransfer& transfer = Generator(context);
        const std::string typeName = ReferenceTypeName(field.elementClass);
        int32_t instanceID = 0;
        transfer.BeginTransfer(field.name, typeName.c_str(), &instanceID, field.metaFlags);
        transfer.TransferPPtr(instanceID, kMetaFlagPPtrField | 1);
        transfer.EndTransfer();
    }

    void ReferenceArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeGenerateTransfer& transfer = Generator(context);
        const std::string typeName = ReferenceTypeName(field.elementClass);
        int32_t size = 0, instanceID = 0;
        transfer.BeginTransfer(field.name, "vector", nullptr, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", &size, 0);
        transfer.BeginTransfer("data", typeName.c_str(), &instanceID, 0);
        transfer.TransferPPtr(instanceID, kMetaFlagPPtrField | 1);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }

    void RunNested(CommandExecutionContext& context, const SerializationCommand* first, uint32_t count, ScriptingClassPtr klass)
    {
        CommandIterator iterator{first, first + count};
        CommandExecutionContext inner{TransferTarget{true, nullptr, klass, -1}, &iterator, context.transfer, context.transferFlags};
        while (iterator.current != iterator.end)
        {
            const SerializationCommand* command = iterator.current++;
            if (command->callback != nullptr)
                command->callback(command->field, inner);
        }
    }

    void NestedClass(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        const SerializationCommand* first = context.iterator->current;
        context.iterator->current += field.nestedCommandCount;
        TypeTreeGenerateTransfer& transfer = Generator(context);
        transfer.BeginTransfer(field.name, managed::ClassGetName(field.klass), nullptr, field.metaFlags);
        RunNested(context, first, field.nestedCommandCount, field.klass);
        transfer.EndTransfer();
    }

    void NestedClassArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        const SerializationCommand* first = context.iterator->current;
        context.iterator->current += field.nestedCommandCount;
        TypeTreeGenerateTransfer& transfer = Generator(context);
        const char* className = field.elementClassName != nullptr ? field.elementClassName : "Generic Mono";
        int32_t size = 0;
        transfer.BeginTransfer(field.name, className, nullptr, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", &size, 0);
        transfer.BeginTransfer("data", className, nullptr, 0);
        RunNested(context, first, field.nestedCommandCount, field.elementClass);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
}

void FillTypeTreeGenerateCallbackTable(TransferCallbackTable& table)
{
    using namespace typetreefields;
    table.entries.clear();
    auto core = [](const char* name) { return managed::GetCoreClass("System", name); };
    managed::Image* module = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    auto engine = [module](const char* name) { return module != nullptr ? managed::ClassFromName(module, "VeltoEngine", name) : nullptr; };
    auto push = [&table](managed::Class* klass, SerializationCommandCallback value, SerializationCommandCallback array, bool fixedBuffer, uint32_t flags)
    {
        if (klass != nullptr)
            table.Push(TransferCallbackEntry{klass, value, array, fixedBuffer ? array : nullptr, flags, false});
    };
    push(core("Int32"), &RowValue<kInt>, &RowArray<kInt>, true, 0);
    push(core("Boolean"), &RowValue<kBool>, &RowArray<kBool>, true, 0x100);
    push(core("Single"), &RowValue<kFloat>, &RowArray<kFloat>, true, 0);
    push(core("String"), &RowValue<kString>, &RowArray<kString>, false, 0);
    push(engine("Vector3"), &RowValue<kVector3>, &RowArray<kVector3>, false, 0);
    push(core("Byte"), &RowValue<kBool>, &RowArray<kBool>, true, 0);
    push(core("Int16"), &RowValue<kShort>, &RowArray<kShort>, true, 0);
    push(core("Int64"), &RowValue<kLong>, &RowArray<kLong>, true, 0);
    push(core("Char"), &RowValue<kChar>, &RowArray<kChar>, true, 0x2000000);
    push(engine("Matrix4x4"), &RowValue<kMatrix>, &RowArray<kMatrix>, false, 0);
    push(engine("Color32"), &RowValue<kColor32>, &RowArray<kColor32>, false, 0);
    push(core("SByte"), &RowValue<kSByte>, &RowArray<kSByte>, true, 0);
    push(core("UInt16"), &RowValue<kChar>, &RowArray<kChar>, true, 0);
    push(core("UInt32"), &RowValue<kUInt>, &RowArray<kUInt>, true, 0);
    push(core("UInt64"), &RowValue<kULong>, &RowArray<kULong>, true, 0);
    push(core("Double"), &RowValue<kDouble>, &RowArray<kDouble>, true, 0);
    table.serializationCallbackCommand = nullptr;  // a generation never runs the script's callbacks
    table.nestedClassCommand = &NestedClass;
    table.nestedClassArrayElementCommand = &NestedClassArray;
    table.engineObjectEntry = TransferCallbackEntry{engine("Object"), &ReferenceValue, &ReferenceArray, nullptr, 0, true};
}
