// The safe read of script fields through a stored type tree: each field is found by name (or an
// allowed old name), converted when its stored type differs, and left alone when it is not stored.
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldInternals.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldTransfers.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/CoreString.h"

namespace safereadfields
{
    // The cast relies on these callbacks being placed only in the table for
    // kScriptTransferTypeTreeRead, whose transfer is a TypeTreeReadTransfer.
    TypeTreeReadTransfer& Reader(CommandExecutionContext& context) { return *static_cast<TypeTreeReadTransfer*>(context.transfer); }
    void* Address(const ScriptFieldDescription& field, const CommandExecutionContext& context) { return context.target.FieldAddress(field.offset); }

    template<class T>
    void ReadScalar(TypeTreeReadTransfer& transfer, void* data, const char* name, const char* typeName)
    {
        // The type name is spelled out because it cannot always follow from T: a Boolean is read
        // as uint8_t under "UInt8" and a Char as uint16_t under "UInt16".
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
        // Passes 0 where the other readers pass kSafeReadIgnoreTypeName: here the stored type
        // counts, and the result tells a readable string (above 0) from a node of another type.
        const int32_t match = transfer.BeginTransfer(name, "string", &conversion, 0);
        if (match == kSafeReadNotFound)
            return false;
        core::string text;
        // A found node that is not readable as a string leaves the text empty, yet the slot is
        // still assigned below. So a wrong type gives "", while a missing node leaves the old
        // string.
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

    // Type and child names are named arrays because they serve as template arguments, which a
    // string literal cannot.
    constexpr char kVector3f[] = "Vector3f", kInt3[] = "int3_storage", kVector2f[] = "Vector2f", kInt2[] = "int2_storage",
                   kQuaternionf[] = "Quaternionf", kColorRGBA[] = "ColorRGBA", kAABB[] = "AABB", kBoundsInt[] = "BoundsInt",
                   kVector4f[] = "Vector4f", kRectf[] = "Rectf", kRectInt[] = "RectInt", kMatrix[] = "Matrix4x4f", kBitField[] = "BitField",
                   kString[] = "string", kCurve[] = "AnimationCurve", kGradient[] = "Gradient", kRectOffset[] = "RectOffset";
    constexpr char kCenter[] = "m_Center", kExtent[] = "m_Extent", kPosition[] = "m_Position", kSize[] = "m_Size", kRgba[] = "rgba",
                   kBits[] = "m_Bits", kId[] = "id";

    // The readers of one value, found by name under the current node: the field (or array element)
    // at the address, of the class given. A missing node leaves the value as it is.
    typedef void (*ValueReader)(TypeTreeReadTransfer& transfer, const char* name, void* address, managed::Class* klass);

    // Children of a stored value type: each one found by name, the others keep their values.
    template<class T>
    void ReadChildren(TypeTreeReadTransfer& transfer, const char* name, const char* typeName, T* values, const char* const* names, int count)
    {
        ConversionFunction conversion = nullptr;
        // With nothing opened there is nothing to close, so the early return skips EndTransfer and
        // the values stay as they are.
        if (transfer.BeginTransfer(name, typeName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return;
        // values[i] belongs to names[i]. If a stored Vector3f has only x and y, the lookup of "z"
        // finds nothing and values[2] keeps what the script object had.
        for (int i = 0; i < count; ++i)
            transfer.Transfer(values[i], names[i]);
        transfer.EndTransfer();
    }

    // Shared by groups of two, three and four: the count passed along decides how many names are
    // used, so Vector2 stops after "y".
    constexpr const char* kXYZW[] = {"x", "y", "z", "w"};
    constexpr const char* kRGBA[] = {"r", "g", "b", "a"};
    constexpr const char* kRectNames[] = {"x", "y", "width", "height"};
    // Node "eRC" holds float number 4 * C + R.
    constexpr const char* kMatrixNames[16] = {"e00", "e10", "e20", "e30", "e01", "e11", "e21", "e31",
                                              "e02", "e12", "e22", "e32", "e03", "e13", "e23", "e33"};

    template<class T, const char* kTypeName, const char* const* kNames, int kCount>
    void ReadGroup(TypeTreeReadTransfer& transfer, const char* name, void* address, managed::Class*)
    {
        // Treats the struct at the address as kCount consecutive values of T. The unused class
        // parameter is there to fit ValueReader, which lets the function be a template argument of
        // SetReader.
        ReadChildren(transfer, name, kTypeName, static_cast<T*>(address), kNames, kCount);
    }

    // Two vectors of three under one node: bounds (centre, extent) and integer bounds (position, size).
    template<class T, const char* kTypeName, const char* kChildType, const char* kFirst, const char* kSecond>
    void ReadBounds(TypeTreeReadTransfer& transfer, const char* name, void* address, managed::Class*)
    {
        ConversionFunction conversion = nullptr;
        // Opens the outer node first, because the two vectors are looked up by name below it.
        if (transfer.BeginTransfer(name, kTypeName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return;
        T* values = static_cast<T*>(address);
        // Six values in a row: the first vector takes 0 to 2, the second 3 to 5. Each is found
        // separately, so a missing m_Extent leaves the extent alone while the centre is still
        // read.
        ReadChildren(transfer, kFirst, kChildType, values, kXYZW, 3);
        ReadChildren(transfer, kSecond, kChildType, values + 3, kXYZW, 3);
        transfer.EndTransfer();
    }

    // One scalar child under a node of its own type name: a colour word, a layer mask, a property id.
    template<class T, const char* kTypeName, const char* kChild>
    void ReadSingleChild(TypeTreeReadTransfer& transfer, const char* name, void* address, managed::Class*)
    {
        ConversionFunction conversion = nullptr;
        if (transfer.BeginTransfer(name, kTypeName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return;
        // The child is looked up by name as well, so a node without it leaves the value unchanged.
        transfer.Transfer(*static_cast<T*>(address), kChild);
        transfer.EndTransfer();
    }

    // A 32-bit colour: the "rgba" word holds the bytes r, g, b, a in memory order, which the file
    // keeps in either byte order; the word read from big-endian data is turned back.
    void ReadColor32(TypeTreeReadTransfer& transfer, const char* name, void* address, managed::Class* klass)
    {
        uint32_t rgba = 0;
        // Copied byte by byte, because a colour made of four bytes need not lie at an address
        // aligned for a 32-bit word.
        std::memcpy(&rgba, address, 4);
        ReadSingleChild<uint32_t, kColorRGBA, kRgba>(transfer, name, &rgba, klass);
        if ((transfer.GetFlags() & kTransferSwapEndianess) != 0)
            rgba = SwapBytes32(rgba);
        std::memcpy(address, &rgba, 4);
    }

    // A class owning a native value: a default native value read from the node is copied into the
    // object in the slot (created when null), only when the node was found.
    template<class Native, const char* kTypeName>
    void ReadWrapper(TypeTreeReadTransfer& transfer, const char* name, void* address, managed::Class* klass)
    {
        ConversionFunction conversion = nullptr;
        if (transfer.BeginTransfer(name, kTypeName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return;
        // Starts from defaults and not from the object in the slot, so members missing from a
        // found node return to their defaults. That differs from ReadGroup, where missing children
        // keep the script object's values.
        Native value;
        // The node is already open, so its members are read directly without another lookup by
        // name.
        SerializeTraits<Native>::Transfer(value, transfer);
        transfer.EndTransfer();
        streamedfields::CopyIntoWrapper(*static_cast<managed::Object**>(address), klass, value);
    }

    template<ValueReader kRead>
    void ReaderValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Adapts a reader to the callback signature. The same reader serves fields here and array
        // elements in ReaderArray and WrapperArray, with only name, address and class changing.
        kRead(Reader(context), field.name, Address(field, context), field.klass);
    }

    void ReferenceValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        ConversionFunction conversion = nullptr;
        // A stored reference names its class, as in "PPtr<Texture2D>", so the name given here
        // would not match it literally; the type name is ignored and the field's own class is used
        // further down.
        if (transfer.BeginTransfer(field.name, "PPtr<$>", &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return;
        // Only the id is read from the node; the managed reference is looked up from it after the
        // node is closed, and it replaces the field's old one.
        int32_t instanceID = 0;
        transfer.TransferPPtr(instanceID, field.metaFlags);
        transfer.EndTransfer();
        *static_cast<managed::Object**>(Address(field, context)) = streamedfields::ReferenceForInstanceID(instanceID, field.klass, context.transferFlags);
    }

    // Opens a stored array and returns its length, or -1 with nothing left open. On 0 or more the
    // outer node and the array are both open, and the caller has to finish with EndArray.
    int32_t BeginArray(TypeTreeReadTransfer& transfer, const char* name, const char* typeName)
    {
        ConversionFunction conversion = nullptr;
        if (transfer.BeginTransfer(name, typeName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return -1;
        int32_t count = 0;
        // Only the outer node is open if this fails, so only that one is closed.
        if (!transfer.BeginArrayTransfer("Array", "Array", count))
        {
            transfer.EndTransfer();
            return -1;
        }
        TransferStreamReader& stream = transfer.GetStream();
        // The count comes from the data and will size a managed array before any element is read,
        // so it is first tested as a byte range from the current position. A count of 1000000 with
        // 40 bytes left is refused here and causes no allocation.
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
        // Closed in the reverse of the order in which BeginArray opened them.
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }

    // A stored array field: the field's array sized to the stored count (the same array when the
    // length matches), each stored element handed to readElement(transfer, access, index), and the
    // array put back. A field that is not stored keeps its value.
    template<class ReadElement>
    void ReadStoredArray(const ScriptFieldDescription& field, CommandExecutionContext& context, const char* typeName, ReadElement readElement)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        const int32_t count = BeginArray(transfer, field.name, typeName);
        // The field has not been touched yet at this point, which is how an array that is not
        // stored keeps its value.
        if (count < 0)
            return;
        streamedfields::ArrayAccess access{&field, &context};
        access.Init(true);
        // Comes before the loop because the readers write to indices up to count - 1. A stored
        // count of 0 runs no reader and leaves the field with an empty array.
        access.Resize(count);
        // Called for each index whether or not its "data" node can be found; what a missing
        // element becomes is up to the reader passed in.
        for (int32_t i = 0; i < count; ++i)
            readElement(transfer, access, size_t(i));
        // Put back only after the loop, so the field receives the array with its elements already
        // read.
        access.Store();
        EndArray(transfer);
    }

    // A fixed buffer: as many stored elements as it holds; the others keep their values.
    template<class T, const char* kTypeName>
    void ScalarFixedBuffer(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        const int32_t count = BeginArray(transfer, field.name, "vector");
        if (count < 0)
            return;
        // The element count follows from the buffer's size in bytes: 16 bytes of int32_t hold 4.
        const int32_t capacity = int32_t(size_t(managed::ClassGetValueSize(field.klass)) / sizeof(T));
        T* values = static_cast<T*>(Address(field, context));
        // Runs over the stored count and not the capacity, so surplus elements are read too and
        // then dropped. With 6 stored and room for 4, elements 4 and 5 are discarded; with 3
        // stored, values[3] keeps its old number.
        for (int32_t i = 0; i < count; ++i)
        {
            // Zeroed for each element, so a stored index whose value cannot be found writes 0 and
            // not the number before it.
            T value{};
            ReadScalar<T>(transfer, &value, "data", kTypeName);
            if (i < capacity)
                values[i] = value;
        }
        EndArray(transfer);
    }

    // Arrays of values held in place: each stored element read into its slot of the (reused or new)
    // array; elements without a stored node keep their value.
    template<ValueReader kRead>
    void ReaderArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Capturing the field by reference is fine because ReadStoredArray calls the lambda before
        // it returns and does not keep it.
        ReadStoredArray(field, context, "vector", [&field](TypeTreeReadTransfer& transfer, streamedfields::ArrayAccess& access, size_t i) {
            // Reads straight into the array's storage, which works because these elements are
            // plain values and not references.
            kRead(transfer, "data", access.Element(i), field.elementClass);
        });
    }

    // Arrays of classes owning a native value: null elements get new objects.
    template<ValueReader kRead>
    void WrapperArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ReadStoredArray(field, context, "vector", [&field](TypeTreeReadTransfer& transfer, streamedfields::ArrayAccess& access, size_t i) {
            // The reader expects the address of a slot, so the element is copied to a local that
            // plays the part of the field. An existing object is reused and its native value
            // overwritten.
            managed::Object* element = managed::ArrayGetRef(access.array, i);
            kRead(transfer, "data", &element, field.elementClass);
            // ReadWrapper creates an object only when it finds the node, so a null element without
            // one is filled here with a newly constructed object.
            if (element == nullptr)
                element = streamedfields::NewConstructed(field.elementClass);
            // Needed even when the object was reused, since a new one exists only in the local
            // until this call.
            managed::ArraySetRef(access.array, i, element);
        });
    }

    template<class T, const char* kTypeName>
    void ScalarArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Scalars missing from the data keep what the array slot held, because ReadScalar is given
        // the slot itself and no temporary.
        ReadStoredArray(field, context, "vector", [](TypeTreeReadTransfer& transfer, streamedfields::ArrayAccess& access, size_t i) {
            ReadScalar<T>(transfer, access.Element(i), "data", kTypeName);
        });
    }

    void StringArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ReadStoredArray(field, context, "vector", [](TypeTreeReadTransfer& transfer, streamedfields::ArrayAccess& access, size_t i) {
            // Starts from a new "" and not from the current element, so a reused array does not
            // carry an old string over into a missing element.
            managed::Object* text = reinterpret_cast<managed::Object*>(managed::StringNew(""));
            (void)ReadString(transfer, "data", text);  // a missing element stays ""
            managed::ArraySetRef(access.array, i, text);
        });
    }

    void ReferenceArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ReadStoredArray(field, context, "vector", [&](TypeTreeReadTransfer& transfer, streamedfields::ArrayAccess& access, size_t i) {
            ConversionFunction conversion = nullptr;
            // Declared outside the branch: an element without a node is looked up with id 0, so
            // the slot is still assigned and does not keep the reference of a reused array.
            int32_t instanceID = 0;
            if (transfer.BeginTransfer("data", "PPtr<$>", &conversion, kSafeReadIgnoreTypeName) != kSafeReadNotFound)
            {
                // Elements are read with flags 0, whereas a single reference field passes its own
                // meta flags.
                transfer.TransferPPtr(instanceID, 0);
                transfer.EndTransfer();
            }
            managed::ArraySetRef(access.array, i, streamedfields::ReferenceForInstanceID(instanceID, field.elementClass, context.transferFlags));
        });
    }

    void NestedClass(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = Reader(context);
        ConversionFunction conversion = nullptr;
        // The node is asked for under the class's own name, but a stored name that differs is
        // accepted, so a renamed class still reads its members by name.
        if (transfer.BeginTransfer(field.name, managed::ClassGetName(field.klass), &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
        {
            // The commands of the nested members follow this one in the same flat list. When the
            // node is missing they must be stepped over, 5 of them for nestedCommandCount 5;
            // otherwise they would run next against the outer object.
            context.iterator->current += field.nestedCommandCount;
            return;
        }
        // Runs while the node is open, so the nested members are found below it and not beside it.
        streamedfields::NestedClassCommand(field, context);
        transfer.EndTransfer();
    }

    void NestedClassArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // The start of the nested commands is remembered and the iterator moved past them before
        // anything is read. The caller then goes on at the right command whether the array is
        // missing, empty or long, and the same range can be run again for each element.
        const SerializationCommand* first = context.iterator->current;
        context.iterator->current += field.nestedCommandCount;
        ReadStoredArray(field, context, field.elementClassName,
                        [&](TypeTreeReadTransfer& transfer, streamedfields::ArrayAccess& access, size_t i) {
                            const TransferTarget target = access.ElementTarget(i, true);
                            ConversionFunction conversion = nullptr;
                            // A missing element returns from the lambda only, so the loop goes on
                            // with the next index.
                            if (transfer.BeginTransfer("data", field.elementClassName, &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
                                return;
                            // The same commands for every element; only the target differs, which
                            // is what moves them to another object.
                            streamedfields::RunRange(first, field.nestedCommandCount, context, target);
                            transfer.EndTransfer();
                        });
    }

    // Stored type names for the scalar callbacks. Several C# types share one: Boolean and Byte
    // both use "UInt8", Char and UInt16 both use "UInt16".
    constexpr char kInt[] = "int", kUInt8[] = "UInt8", kFloat[] = "float", kSInt16[] = "SInt16", kSInt64[] = "SInt64", kUInt16[] = "UInt16",
                   kSInt8[] = "SInt8", kUInt32[] = "unsigned int", kUInt64[] = "UInt64", kDouble[] = "double";
    // Gives a class's row the callbacks built from one reader. The reader is a template argument
    // because the table holds plain function pointers, which cannot carry a reader along.
    template<ValueReader kRead>
    void SetReader(TransferCallbackTable& table, managed::Class* klass, bool wrapper)
    {
        // A class that was not found is null and changes no row, not even one whose own class is
        // null. No row is added for a class the table lacks.
        for (TransferCallbackEntry& entry : table.entries)
            if (klass != nullptr && entry.klass == klass)
            {
                entry.value = &ReaderValue<kRead>;
                // Decides how elements are stored: references to objects (wrapper) or values in
                // place. The wrong choice would make the reader take a value's bytes for a
                // reference, or the reverse.
                entry.array = wrapper ? &WrapperArray<kRead> : &ReaderArray<kRead>;
                entry.fixedBuffer = nullptr;
            }
    }
}

// Builds the table in a fixed order: rows from the stream read table, callbacks cleared, then the
// safe readers set class by class. The clearing has to come before the setters, and no stream read
// callback may survive it, since those cast the transfer to another class.
void FillTypeTreeReadCallbackTable(TransferCallbackTable& table)
{
    using namespace safereadfields;
    // The read table's classes, order and flags, with this kind's callbacks.
    FillStreamReadCallbackTable(table);
    // Rows without a safe read of their own get no command.
    for (TransferCallbackEntry& entry : table.entries)
        entry.value = entry.array = entry.fixedBuffer = nullptr;
    // Replaces the three callbacks in the rows of one class. It adds no row, so a class the stream
    // read table does not list gets no safe read from here.
    auto set = [&table](const char* nameSpace, const char* name, SerializationCommandCallback value, SerializationCommandCallback array,
                        SerializationCommandCallback fixedBuffer = nullptr)
    {
        // The first letter is enough to tell the core library's "System" from an engine namespace;
        // the calls below all pass "System".
        managed::Class* klass = nameSpace[0] == 'S' ? managed::GetCoreClass(nameSpace, name)
                                                    : managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), nameSpace, name);
        for (TransferCallbackEntry& entry : table.entries)
            if (entry.klass == klass)
            {
                entry.value = value;
                entry.array = array;
                entry.fixedBuffer = fixedBuffer;
            }
    };
    set("System", "Int32", &ScalarValue<int32_t, kInt>, &ScalarArray<int32_t, kInt>, &ScalarFixedBuffer<int32_t, kInt>);
    set("System", "Boolean", &ScalarValue<uint8_t, kUInt8>, &ScalarArray<uint8_t, kUInt8>, &ScalarFixedBuffer<uint8_t, kUInt8>);
    set("System", "Single", &ScalarValue<float, kFloat>, &ScalarArray<float, kFloat>, &ScalarFixedBuffer<float, kFloat>);
    set("System", "String", &StringValue, &StringArray);
    set("System", "Byte", &ScalarValue<uint8_t, kUInt8>, &ScalarArray<uint8_t, kUInt8>, &ScalarFixedBuffer<uint8_t, kUInt8>);
    set("System", "Int16", &ScalarValue<int16_t, kSInt16>, &ScalarArray<int16_t, kSInt16>, &ScalarFixedBuffer<int16_t, kSInt16>);
    set("System", "Int64", &ScalarValue<int64_t, kSInt64>, &ScalarArray<int64_t, kSInt64>, &ScalarFixedBuffer<int64_t, kSInt64>);
    set("System", "Char", &ScalarValue<uint16_t, kUInt16>, &ScalarArray<uint16_t, kUInt16>, &ScalarFixedBuffer<uint16_t, kUInt16>);
    set("System", "SByte", &ScalarValue<int8_t, kSInt8>, &ScalarArray<int8_t, kSInt8>, &ScalarFixedBuffer<int8_t, kSInt8>);
    set("System", "UInt16", &ScalarValue<uint16_t, kUInt16>, &ScalarArray<uint16_t, kUInt16>, &ScalarFixedBuffer<uint16_t, kUInt16>);
    set("System", "UInt32", &ScalarValue<uint32_t, kUInt32>, &ScalarArray<uint32_t, kUInt32>, &ScalarFixedBuffer<uint32_t, kUInt32>);
    set("System", "UInt64", &ScalarValue<uint64_t, kUInt64>, &ScalarArray<uint64_t, kUInt64>, &ScalarFixedBuffer<uint64_t, kUInt64>);
    set("System", "Double", &ScalarValue<double, kDouble>, &ScalarArray<double, kDouble>, &ScalarFixedBuffer<double, kDouble>);
    managed::Image* module = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    // Gives null when the core module or the class is missing, which SetReader takes as nothing to
    // do.
    auto engine = [module](const char* name) { return module != nullptr ? managed::ClassFromName(module, "VeltoEngine", name) : nullptr; };
    // Uses the first three names of kXYZW; the count must equal the number of values in the
    // struct, since the reader writes that many.
    SetReader<&ReadGroup<float, kVector3f, kXYZW, 3>>(table, engine("Vector3"), false);
    SetReader<&ReadGroup<int32_t, kInt3, kXYZW, 3>>(table, engine("Vector3Int"), false);
    SetReader<&ReadGroup<float, kVector2f, kXYZW, 2>>(table, engine("Vector2"), false);
    SetReader<&ReadGroup<int32_t, kInt2, kXYZW, 2>>(table, engine("Vector2Int"), false);
    SetReader<&ReadGroup<float, kQuaternionf, kXYZW, 4>>(table, engine("Quaternion"), false);
    SetReader<&ReadGroup<float, kColorRGBA, kRGBA, 4>>(table, engine("Color"), false);
    // The centre is stored first and the extent second, in the order in which the struct holds its
    // two vectors.
    SetReader<&ReadBounds<float, kAABB, kVector3f, kCenter, kExtent>>(table, engine("Bounds"), false);
    SetReader<&ReadBounds<int32_t, kBoundsInt, kInt3, kPosition, kSize>>(table, engine("BoundsInt"), false);
    SetReader<&ReadGroup<float, kVector4f, kXYZW, 4>>(table, engine("Vector4"), false);
    SetReader<&ReadGroup<float, kRectf, kRectNames, 4>>(table, engine("Rect"), false);
    SetReader<&ReadGroup<int32_t, kRectInt, kRectNames, 4>>(table, engine("RectInt"), false);
    // The names run down the columns: "e12" is row 1, column 2, so it fills float 4 * 2 + 1 = 9.
    SetReader<&ReadGroup<float, kMatrix, kMatrixNames, 16>>(table, engine("Matrix4x4"), false);
    SetReader<&ReadColor32>(table, engine("Color32"), false);
    SetReader<&ReadSingleChild<uint32_t, kBitField, kBits>>(table, engine("LayerMask"), false);
    // Stored under a node typed "string", yet what is read is the integer child "id" and not text.
    SetReader<&ReadSingleChild<int32_t, kString, kId>>(table, engine("PropertyName"), false);
    // These three are classes that own a native value, hence the true: their arrays hold
    // references and go through WrapperArray.
    SetReader<&ReadWrapper<AnimationCurve, kCurve>>(table, engine("AnimationCurve"), true);
    SetReader<&ReadWrapper<Gradient, kGradient>>(table, engine("Gradient"), true);
    SetReader<&ReadWrapper<RectOffsetValue, kRectOffset>>(table, engine("RectOffset"), true);
    // Has to follow the clearing loop above, which would otherwise remove the style callbacks
    // again.
    FillGUIStyleRow(table, kScriptTransferTypeTreeRead);
    // Replaces the nested commands taken over from the stream read table: these open the stored
    // node by name first and skip the nested commands when it is missing.
    table.nestedClassCommand = &NestedClass;
    table.nestedClassArrayElementCommand = &NestedClassArray;
    // Engine object references have an entry of their own outside the rows, so the clearing loop
    // did not reach it and both callbacks are replaced here.
    table.engineObjectEntry.value = &ReferenceValue;
    table.engineObjectEntry.array = &ReferenceArray;
}
