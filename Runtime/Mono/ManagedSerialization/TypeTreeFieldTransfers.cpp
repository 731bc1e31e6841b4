// The type-tree generation of script fields: the nodes of every field type, of arrays, nested classes
// and engine object references. The managed values are never read: the nodes describe the types.
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldInternals.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldTransfers.h"
#include "Runtime/Mono/ManagedSerialization/TypeTreeFieldTransfers.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Utilities/CoreString.h"

namespace typetreefields
{
    // The cast is unchecked, so the callbacks below may run only with a context whose transfer
    // really is a TypeTreeGenerateTransfer.
    TypeTreeGenerateTransfer& Generator(CommandExecutionContext& context) { return *static_cast<TypeTreeGenerateTransfer*>(context.transfer); }

    // RowNode ORs this bit into the meta flags of a node whose row has marked set.
    constexpr uint32_t kMarkedFlag = 0x200000;

    // One node of a scalar type; aligned when the table says so.
    template<class T>
    void ScalarNode(TypeTreeGenerateTransfer& transfer, const char* name, const char* typeName, uint32_t metaFlags, bool aligned)
    {
        // The node gets the address of a zeroed local, because there is no field value to point
        // at; T only decides which basic type is transferred.
        T value{};
        transfer.BeginTransfer(name, typeName, &value, metaFlags);
        transfer.TransferBasicData(value);
        transfer.EndTransfer();
        if (aligned)
            transfer.Align();
    }

    // The kind picks the path through RowNode: scalars, strings, curves, gradients and rect
    // offsets are written there whole, while the other kinds open a node and leave its content to
    // RowChildren.
    enum RowKind : int
    {
        kRowScalar,
        kRowGroup,      // named children of one scalar type
        kRowPair,       // two children, each a node of another row
        kRowMatrix,
        kRowColor32,
        kRowString,
        kRowLayerMask,
        kRowPropertyName,
        kRowCurve,
        kRowGradient,
        kRowRectOffset,
    };

    // One constant description per field type. The rows are filled by position, so a new member
    // belongs at the end with a default, as version has, or every row must change.
    struct RowType
    {
        // Not read for kRowString, whose node is named by the string transfer itself.
        const char* typeName;
        RowKind kind;
        // A scalar size other than 1, 2 or 4 is written as 8 bytes, and a group value other than 4
        // gives float children.
        int scalarSize;  // scalars: the byte size; groups: 4 for ints, 0 for floats
        // Read for scalar rows only; the id child of a property name is aligned by RowChildren
        // instead.
        bool aligned;
        // Has an effect only on kinds that reach the default branch of RowNode.
        bool marked;
        const char* const* childNames;
        // May be smaller than the name array, which lets rows share one array, but must not exceed
        // it.
        int childCount;
        // Needed by kRowPair, which dereferences it for each child; null in the other rows.
        const RowType* childRow;
        // Zero means that RowNode sets no version.
        int version = 0;
    };

    // Declared ahead because the two functions call each other: a pair's children are complete
    // nodes of another row.
    void RowNode(TypeTreeGenerateTransfer& transfer, const RowType& row, const char* name, uint32_t metaFlags);

    // Writes what lies inside a node. RowNode calls it between BeginTransfer and EndTransfer, so
    // everything begun here becomes a child of that open node.
    void RowChildren(TypeTreeGenerateTransfer& transfer, const RowType& row)
    {
        switch (row.kind)
        {
            case kRowGroup:
                for (int i = 0; i < row.childCount; ++i)
                {
                    if (row.scalarSize == 4)
                        ScalarNode<int32_t>(transfer, row.childNames[i], "int", 0, false);
                    else
                        ScalarNode<float>(transfer, row.childNames[i], "float", 0, false);
                }
                break;
            case kRowPair:
                // Each child is a full node with its own children and its own marked bit. kBounds,
                // for example, gives AABB with m_Center and m_Extent, each a Vector3f holding x, y
                // and z: nine nodes in all.
                for (int i = 0; i < row.childCount; ++i)
                    RowNode(transfer, *row.childRow, row.childNames[i], 0);
                break;
            case kRowMatrix:
            {
                // The nodes are written in the order of this list, all sixteen directly under the
                // matrix node with no level for rows or columns.
                static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                       "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
                for (const char* name : kNames)
                    ScalarNode<float>(transfer, name, "float", 0, false);
                break;
            }
            case kRowColor32:
                // The version belongs to the colour node, so it is set while that node is still
                // the open one, before rgba begins. The row's own version stays 0, so RowNode has
                // not set one already.
                transfer.SetVersion(2);
                ScalarNode<uint32_t>(transfer, "rgba", "unsigned int", 1, false);
                break;
            case kRowLayerMask:
                transfer.SetVersion(2);
                ScalarNode<uint32_t>(transfer, "m_Bits", "unsigned int", 0x400001, false);
                break;
            case kRowPropertyName:
                // The type is named "string" but holds a single aligned int, unlike kRowString,
                // which describes real text.
                ScalarNode<int32_t>(transfer, "id", "int", 0, true);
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
            case kRowScalar:
                // Only the width picks the C++ type; sign and floating point are expressed by the
                // type name alone. kFloat, for example, has size 4 and goes through uint32_t under
                // the name "float", and kDouble goes through uint64_t as "double".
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
            case kRowString:
            {
                // An empty string is enough, since only the nodes of the type are wanted.
                core::string text;
                transfer.Transfer(text, name, metaFlags);
                return;
            }
            // The wrapper rows describe a default value: the managed field is not read.
            case kRowCurve:
            {
                // The row lists no children for a curve: the nodes below this one come from
                // transferring a default-constructed AnimationCurve. Gradients and rect offsets
                // work the same way.
                AnimationCurve curve;
                transfer.TransferWithTypeString(curve, name, row.typeName, metaFlags);
                return;
            }
            case kRowGradient:
            {
                Gradient gradient;
                transfer.TransferWithTypeString(gradient, name, row.typeName, metaFlags);
                return;
            }
            case kRowRectOffset:
            {
                RectOffsetValue offset;
                transfer.TransferWithTypeString(offset, name, row.typeName, metaFlags);
                return;
            }
            default:
            {
                // Group, pair, matrix and similar nodes carry no data address. The row's bit is
                // added to the caller's flags: a kVector3 field with flags 1 gets 0x200001, while
                // a kRect field keeps 1.
                transfer.BeginTransfer(name, row.typeName, nullptr, metaFlags | (row.marked ? kMarkedFlag : 0u));
                if (row.version != 0)
                    transfer.SetVersion(row.version);
                RowChildren(transfer, row);
                transfer.EndTransfer();
                return;
            }
        }
    }

    // Taking the row as a template argument turns each row into its own function with the plain
    // callback signature, so a table entry needs no extra pointer to its row.
    template<const RowType& kRow>
    void RowValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        RowNode(Generator(context), kRow, field.name, field.metaFlags);
    }

    // Writes the field node "vector", inside it "Array" with its size, and inside that one "data"
    // node. One element describes them all, so the size stays 0 whatever the managed array holds.
    template<const RowType& kRow>
    void RowArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeGenerateTransfer& transfer = Generator(context);
        int32_t size = 0;
        transfer.BeginTransfer(field.name, "vector", nullptr, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", &size, 0);
        // The field's meta flags stay on the outer node; the element starts from 0 and gains only
        // what its row adds.
        RowNode(transfer, kRow, "data", 0);
        transfer.EndArrayTransfer();
        transfer.Align();
        transfer.EndTransfer();
        // The kind must be tested as well as the size, because groups of floats have scalarSize 0
        // and would pass the size test alone. A bool array therefore aligns three times: after the
        // element, after the array and after the whole field. An int array aligns only after the
        // array.
        if (kRow.kind == kRowScalar && kRow.scalarSize < 4)
            transfer.Align();
    }

    constexpr RowType kInt{"int", kRowScalar, 4, false, false, nullptr, 0, nullptr};
    // Serves both Boolean and Byte, whose nodes are identical.
    constexpr RowType kBool{"UInt8", kRowScalar, 1, true, false, nullptr, 0, nullptr};
    constexpr RowType kFloat{"float", kRowScalar, 4, false, false, nullptr, 0, nullptr};
    constexpr RowType kString{"string", kRowString, 0, false, false, nullptr, 0, nullptr};
    // Shared by the vectors and the quaternion; childCount cuts it, so 2 takes x and y, and 3 adds
    // z.
    constexpr const char* kXYZW[] = {"x", "y", "z", "w"};
    constexpr const char* kRGBA[] = {"r", "g", "b", "a"};
    constexpr const char* kRectNames[] = {"x", "y", "width", "height"};
    constexpr const char* kBoundsNames[] = {"m_Center", "m_Extent"};
    constexpr const char* kBoundsIntNames[] = {"m_Position", "m_Size"};
    constexpr RowType kVector3{"Vector3f", kRowGroup, 0, false, true, kXYZW, 3, nullptr};
    // The 4 in the size column is what makes the children ints; kVector3 has 0 there and gets
    // floats from the same names.
    constexpr RowType kVector3Int{"int3_storage", kRowGroup, 4, false, true, kXYZW, 3, nullptr};
    constexpr RowType kVector2{"Vector2f", kRowGroup, 0, false, true, kXYZW, 2, nullptr};
    constexpr RowType kVector2Int{"int2_storage", kRowGroup, 4, false, true, kXYZW, 2, nullptr};
    constexpr RowType kQuaternion{"Quaternionf", kRowGroup, 0, false, true, kXYZW, 4, nullptr};
    constexpr RowType kColor{"ColorRGBA", kRowGroup, 0, false, true, kRGBA, 4, nullptr};
    constexpr RowType kBounds{"AABB", kRowPair, 0, false, false, kBoundsNames, 2, &kVector3};
    constexpr RowType kBoundsInt{"BoundsInt", kRowPair, 0, false, false, kBoundsIntNames, 2, &kVector3Int};
    constexpr RowType kShort{"SInt16", kRowScalar, 2, true, false, nullptr, 0, nullptr};
    constexpr RowType kLong{"SInt64", kRowScalar, 8, false, false, nullptr, 0, nullptr};
    // Serves both Char and UInt16.
    constexpr RowType kChar{"UInt16", kRowScalar, 2, true, false, nullptr, 0, nullptr};
    constexpr RowType kVector4{"Vector4f", kRowGroup, 0, false, true, kXYZW, 4, nullptr};
    // The last value is the version; kRectInt uses the same child names but sets none.
    constexpr RowType kRect{"Rectf", kRowGroup, 0, false, false, kRectNames, 4, nullptr, 2};
    constexpr RowType kRectInt{"RectInt", kRowGroup, 4, false, false, kRectNames, 4, nullptr};
    constexpr RowType kMatrix{"Matrix4x4f", kRowMatrix, 0, false, false, nullptr, 0, nullptr};
    // Has the same type name as kColor but different content: one packed unsigned int here, four
    // floats there. The two are told apart by the version and the children.
    constexpr RowType kColor32{"ColorRGBA", kRowColor32, 0, false, false, nullptr, 0, nullptr};
    constexpr RowType kLayerMask{"BitField", kRowLayerMask, 0, false, false, nullptr, 0, nullptr};
    constexpr RowType kPropertyName{"string", kRowPropertyName, 0, false, false, nullptr, 0, nullptr};
    constexpr RowType kCurve{"AnimationCurve", kRowCurve, 0, false, false, nullptr, 0, nullptr};
    constexpr RowType kGradient{"Gradient", kRowGradient, 0, false, false, nullptr, 0, nullptr};
    constexpr RowType kRectOffset{"RectOffset", kRowRectOffset, 0, false, false, nullptr, 0, nullptr};
    constexpr RowType kSByte{"SInt8", kRowScalar, 1, true, false, nullptr, 0, nullptr};
    constexpr RowType kUInt{"unsigned int", kRowScalar, 4, false, false, nullptr, 0, nullptr};
    constexpr RowType kULong{"UInt64", kRowScalar, 8, false, false, nullptr, 0, nullptr};
    constexpr RowType kDouble{"double", kRowScalar, 8, false, false, nullptr, 0, nullptr};

    // "PPtr<$Class>": the class name is not cut, however long.
    std::string ReferenceTypeName(ScriptingClassPtr klass) { return std::string("PPtr<$") + (klass != nullptr ? managed::ClassGetName(klass) : "") + ">"; }

    void ReferenceValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeGenerateTransfer& transfer = Generator(context);
        // The referenced class is read from elementClass for a single reference too, not only for
        // arrays. A null class gives "PPtr<$>". The string is kept in a local so that the pointer
        // from c_str() stays valid until the node is closed.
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
        // A single element node stands for every reference in the array; the instance ID remains 0
        // because no object is looked up.
        transfer.BeginTransfer("data", typeName.c_str(), &instanceID, 0);
        transfer.TransferPPtr(instanceID, kMetaFlagPPtrField | 1);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }

    // Runs the commands of a nested class under whichever node is open, since the inner context
    // shares the caller's transfer. Its iterator ends after count commands, so the loop cannot run
    // on into the fields that follow the nested class.
    void RunNested(CommandExecutionContext& context, const SerializationCommand* first, uint32_t count, ScriptingClassPtr klass)
    {
        CommandIterator iterator{first, first + count};
        // The target has no object address, only the class: the callbacks of this table work from
        // the field description.
        CommandExecutionContext inner{TransferTarget{true, nullptr, klass, -1}, &iterator, context.transfer, context.transferFlags};
        while (iterator.current != iterator.end)
        {
            // The iterator moves on before the call because a nested class callback expects
            // current to point at the first of its own commands, and moves it further past them.
            const SerializationCommand* command = iterator.current++;
            if (command->callback != nullptr)
                command->callback(command->field, inner);
        }
    }

    // Commands lie in one flat list, with those of a nested class right after its own. The count
    // must include deeper levels: a class holding an int and another class of two fields needs 1 +
    // 1 + 2 = 4.
    void NestedClass(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        const SerializationCommand* first = context.iterator->current;
        // Without this skip the outer loop would run the nested commands again and repeat their
        // nodes as siblings of this field.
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
        // The name is used for both the field node and its element, where other arrays call the
        // outer node "vector".
        const char* className = field.elementClassName != nullptr ? field.elementClassName : "Generic Mono";
        int32_t size = 0;
        transfer.BeginTransfer(field.name, className, nullptr, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", &size, 0);
        transfer.BeginTransfer("data", className, nullptr, 0);
        // The commands run once, for the single "data" node, even though the array may hold many
        // elements.
        RunNested(context, first, field.nestedCommandCount, field.elementClass);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
}

// Maps managed classes to the callbacks above. Primitive types come from the System namespace, the
// rest from the engine's core module.
void FillTypeTreeGenerateCallbackTable(TransferCallbackTable& table)
{
    using namespace typetreefields;
    // Filling starts from an empty list, so a second call does not duplicate entries.
    table.entries.clear();
    auto core = [](const char* name) { return managed::GetCoreClass("System", name); };
    managed::Image* module = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    // When the module is not found every engine lookup gives null, and push then leaves those
    // types out.
    auto engine = [module](const char* name) { return module != nullptr ? managed::ClassFromName(module, "VeltoEngine", name) : nullptr; };
    // A fixed buffer reuses the array callback, so it gets the same "vector" nodes as an array.
    // The argument is true just for the numeric, bool and char types, the ones C# allows in
    // fixed-size buffers.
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
    push(engine("Vector3Int"), &RowValue<kVector3Int>, &RowArray<kVector3Int>, false, 0);
    push(engine("Vector2"), &RowValue<kVector2>, &RowArray<kVector2>, false, 0);
    push(engine("Vector2Int"), &RowValue<kVector2Int>, &RowArray<kVector2Int>, false, 0);
    push(engine("Quaternion"), &RowValue<kQuaternion>, &RowArray<kQuaternion>, false, 0);
    push(engine("Color"), &RowValue<kColor>, &RowArray<kColor>, false, 0);
    push(engine("Bounds"), &RowValue<kBounds>, &RowArray<kBounds>, false, 0);
    push(engine("BoundsInt"), &RowValue<kBoundsInt>, &RowArray<kBoundsInt>, false, 0);
    // Same rows as Boolean; the entries differ only in class and flags. Char and UInt16 are paired
    // in the same way.
    push(core("Byte"), &RowValue<kBool>, &RowArray<kBool>, true, 0);
    push(core("Int16"), &RowValue<kShort>, &RowArray<kShort>, true, 0);
    push(core("Int64"), &RowValue<kLong>, &RowArray<kLong>, true, 0);
    push(core("Char"), &RowValue<kChar>, &RowArray<kChar>, true, 0x2000000);
    push(engine("Vector4"), &RowValue<kVector4>, &RowArray<kVector4>, false, 0);
    push(engine("Rect"), &RowValue<kRect>, &RowArray<kRect>, false, 0);
    push(engine("RectInt"), &RowValue<kRectInt>, &RowArray<kRectInt>, false, 0);
    push(engine("Matrix4x4"), &RowValue<kMatrix>, &RowArray<kMatrix>, false, 0);
    push(engine("Color32"), &RowValue<kColor32>, &RowArray<kColor32>, false, 0);
    push(engine("LayerMask"), &RowValue<kLayerMask>, &RowArray<kLayerMask>, false, 0);
    push(engine("PropertyName"), &RowValue<kPropertyName>, &RowArray<kPropertyName>, false, 0);
    push(engine("AnimationCurve"), &RowValue<kCurve>, &RowArray<kCurve>, false, 0);
    push(engine("Gradient"), &RowValue<kGradient>, &RowArray<kGradient>, false, 0);
    push(engine("RectOffset"), &RowValue<kRectOffset>, &RowArray<kRectOffset>, false, 0);
    push(core("SByte"), &RowValue<kSByte>, &RowArray<kSByte>, true, 0);
    push(core("UInt16"), &RowValue<kChar>, &RowArray<kChar>, true, 0);
    push(core("UInt32"), &RowValue<kUInt>, &RowArray<kUInt>, true, 0);
    push(core("UInt64"), &RowValue<kULong>, &RowArray<kULong>, true, 0);
    push(core("Double"), &RowValue<kDouble>, &RowArray<kDouble>, true, 0);
    FillGUIStyleRow(table, kScriptTransferTypeTreeGenerate);
    table.serializationCallbackCommand = nullptr;  // a generation never runs the script's callbacks
    // These two must consume their nested commands from the iterator, as both callbacks do before
    // opening a node.
    table.nestedClassCommand = &NestedClass;
    table.nestedClassArrayElementCommand = &NestedClassArray;
    // Assigned directly instead of through push, so the reference callbacks are set whether or not
    // the class lookup succeeds.
    table.engineObjectEntry = TransferCallbackEntry{engine("Object"), &ReferenceValue, &ReferenceArray, nullptr, 0, true};
}
