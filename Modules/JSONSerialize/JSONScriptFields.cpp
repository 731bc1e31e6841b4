/*
 * Moves the fields of managed script objects to and from JSON by filling two tables of callbacks,
 * one for writing and one for reading, that the serialization commands call. A table row ties a
 * managed class to a callback for a single field, one for an array and, for primitives, one for a
 * fixed buffer; nested classes, engine objects and serialization callbacks have their own slots.
 * Every callback takes its reader or writer from the context and finds the field's memory through
 * the streamedfields helpers. Nested class callbacks also own the commands that follow them in the
 * shared iterator, so they must step over them even when they transfer nothing. Writers note each
 * nonzero instance id they give out in one process-wide set, and readers consult that set before
 * they turn an id from the text back into a live object.
 */
#include "Modules/JSONSerialize/JSONScriptFields.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldInternals.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace jsonfields
{
    using streamedfields::ArrayAccess;
    using streamedfields::FieldAddress;
    using streamedfields::FieldReference;
    using streamedfields::NewConstructed;

    // --- References written by this run ----------------------------------------------------------

    struct WrittenReferences
    {
        // Guards ids; both the insert and the lookup hold it for their whole access, because an
        // insert may rehash the set while another thread searches it.
        std::mutex mutex;
        // Ids are only inserted by the code here, so finding one does not mean that its object
        // still exists. Whoever resolves an id has to look the object up as well.
        std::unordered_set<int32_t> ids;
    };
    WrittenReferences& Written()
    {
        // A local static is built on the first call, and C++ makes that thread-safe, so the set
        // exists whenever the first id is noted or asked for.
        static WrittenReferences written;
        return written;
    }

    // The cast is unchecked. It holds because the callbacks that use Writer go only into the write
    // table and those that use Reader only into the read table; a callback put in the wrong table
    // would treat one type as the other.
    JSONWrite& Writer(CommandExecutionContext& context) { return *static_cast<JSONWrite*>(context.transfer); }
    JSONRead& Reader(CommandExecutionContext& context) { return *static_cast<JSONRead*>(context.transfer); }

    // The receiver of a serialization callback: the object, a boxed struct's value, or an embedded
    // struct in place.
    void* CallbackReceiver(const TransferTarget& target)
    {
        // The struct starts baseOffset bytes into data: with a baseOffset of 16 the method gets
        // data + 16, so what it changes is changed in the containing memory and not in a copy.
        if (!target.isObject)
            return static_cast<char*>(target.data) + target.baseOffset;
        // A method of a value type expects the address of the value, not of the box around it, so
        // a boxed struct is unboxed first. A target without a class is passed on as it is.
        if (target.klass != nullptr && managed::ClassIsValueType(target.klass))
            return managed::ObjectUnbox(static_cast<managed::Object*>(target.data));
        return target.data;
    }

    // Calls the script's own method at the point where its command stands among the field
    // commands. An exception thrown there is logged and goes no further, so the callback returns
    // normally and the transfer can go on.
    template<bool kWriting>
    void SerializationCallback(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // A write runs OnBeforeSerialize, a read OnAfterDeserialize; the option stops both.
        if ((kWriting ? !field.before : !field.after) || (context.transferFlags & kTransferSkipSerializationCallbacks) != 0)
            return;
        // There is nothing to call without an object or a method; this also keeps CallbackReceiver
        // from adding an offset to a null pointer.
        if (context.target.data == nullptr || field.callbackMethod == nullptr)
            return;
        // RuntimeInvoke reports a managed exception through this pointer, so it has to start as
        // null for the test below to mean anything.
        managed::Object* exception = nullptr;
        managed::RuntimeInvoke(field.callbackMethod, CallbackReceiver(context.target), nullptr, &exception);
        if (exception != nullptr)
            LogScriptingException(exception, 0, nullptr, false);
    }

    // Serves arrays of every element type: the field description carries the callback that knows
    // the type, and this command only forwards to it. Without such a callback or without a target
    // object, the array is left out.
    void ArrayCommand(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        if (field.elementCallback != nullptr && context.target.data != nullptr)
            field.elementCallback(field, context);
    }

    // The elements of an array field as a block of the element type (null for none).
    template<class T>
    const T* ArrayElements(const ArrayAccess& access)
    {
        // Element(0) is asked for only when there is a first element. The pointer is null in the
        // same cases in which ArrayCount gives 0, so the two can be passed on as a pair.
        return access.length > 0 ? static_cast<const T*>(access.Element(0)) : nullptr;
    }
    // The test comes before the cast because a negative length would turn into a huge size_t: -1
    // gives 0 here, not the largest value the type can hold.
    size_t ArrayCount(const ArrayAccess& access) { return access.length > 0 ? size_t(access.length) : 0; }

    // =============================================================================================
    // Writing
    // =============================================================================================

    // A value that lies in the field's memory exactly as the engine's own type.
    template<class Native>
    void WriteValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        Writer(context).Transfer(*static_cast<const Native*>(FieldAddress(field, context)), field.name, field.metaFlags);
    }

    // The writer gets a pointer straight into the managed array, without a copy, so Native must
    // match the size and layout of the managed element exactly.
    template<class Native>
    void WriteArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ArrayAccess access{&field, &context};
        access.Init(false);
        Writer(context).TransferArray(ArrayElements<Native>(access), ArrayCount(access), field.name, field.metaFlags);
    }

    // A fixed buffer lies inside the object and carries no length, so the element count is derived
    // from the size of its value type: 32 bytes of int32_t give 32 / 4 = 8 elements. The full
    // capacity is written, whether or not the script uses all of it.
    template<class Native>
    void WriteFixedBuffer(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        const size_t capacity = size_t(managed::ClassGetValueSize(field.klass)) / sizeof(Native);
        Writer(context).TransferArray(static_cast<const Native*>(FieldAddress(field, context)), capacity, field.name, field.metaFlags);
    }

    void WriteString(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // The UTF-8 text belongs to this function. It has to live until the transfer returns and
        // be freed exactly once, after which the pointer is no longer valid.
        char* text = managed::StringToUtf8(reinterpret_cast<managed::String*>(FieldReference(field, context)));
        Writer(context).TransferCString(text, field.name, field.metaFlags);
        managed::FreeText(text);
    }

    // Turns the managed strings into native ones, index by index. Each UTF-8 text is freed as soon
    // as its core::string holds the characters, so only one of them is alive at a time, however
    // long the array is.
    void ManagedStringsToNative(const ArrayAccess& access, dynamic_array<core::string>& strings)
    {
        strings.resize_initialized(ArrayCount(access));
        for (size_t i = 0; i < strings.size(); ++i)
        {
            char* text = managed::StringToUtf8(reinterpret_cast<managed::String*>(managed::ArrayGetRef(access.array, i)));
            strings[i] = text;
            managed::FreeText(text);
        }
    }

    void WriteStringArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ArrayAccess access{&field, &context};
        access.Init(false);
        dynamic_array<core::string> strings(kMemTempAlloc);
        ManagedStringsToNative(access, strings);
        Writer(context).Transfer(strings, field.name, field.metaFlags);
    }

    // --- Wrapper classes: a managed object owning a native value ------------------------------------

    // How a wrapper's native value becomes the value JSON transfers, and back.
    template<class Wrapped, class Json>
    struct WrapperTraits
    {
        // The plain assignment serves wrappers whose native type is also the type JSON transfers,
        // as with AnimationCurve and Gradient. A pair of types that cannot be assigned to each
        // other needs a specialization.
        static void ToJson(const Wrapped& wrapped, Json& json) { json = wrapped; }
        static void FromJson(const Json& json, Wrapped& wrapped) { wrapped = json; }
    };
    // The two types name their members differently, so the values are copied one by one. ToJson
    // and FromJson must stay mirror images: a member copied in only one of them would be lost on a
    // round trip.
    template<>
    struct WrapperTraits<RectOffsetValue, RectOffset>
    {
        static void ToJson(const RectOffsetValue& wrapped, RectOffset& json)
        {
            json.m_Left = wrapped.left;
            json.m_Right = wrapped.right;
            json.m_Top = wrapped.top;
            json.m_Bottom = wrapped.bottom;
        }
        static void FromJson(const RectOffset& json, RectOffsetValue& wrapped)
        {
            wrapped.left = json.m_Left;
            wrapped.right = json.m_Right;
            wrapped.top = json.m_Top;
            wrapped.bottom = json.m_Bottom;
        }
    };

    // The wrapper's value; a null wrapper gives a new default object's value, and the field stays
    // null.
    template<class Wrapped, class Json>
    void WrapperToJson(managed::Object* wrapper, managed::Class* klass, Json& json)
    {
        // The class is passed along with the wrapper because a null wrapper cannot tell which
        // class's defaults are wanted.
        Wrapped wrapped{};
        streamedfields::CopyOutOfWrapper<Wrapped>(wrapper, klass, wrapped);
        WrapperTraits<Wrapped, Json>::ToJson(wrapped, json);
    }

    // The JSON holds the native value directly under the field's name; the managed wrapper object
    // around it does not show in the text.
    template<class Wrapped, class Json>
    void WriteWrapper(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        Json json{};
        WrapperToJson<Wrapped, Json>(FieldReference(field, context), field.klass, json);
        Writer(context).Transfer(json, field.name, field.metaFlags);
    }

    // Works like WriteWrapper for each element, but with elementClass, since field.klass does not
    // describe the elements. A null element still gives an entry with default values, so the
    // indices in the text match those of the array.
    template<class Wrapped, class Json>
    void WriteWrapperArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ArrayAccess access{&field, &context};
        access.Init(false);
        dynamic_array<Json> values(kMemTempAlloc);
        values.resize_initialized(ArrayCount(access));
        for (size_t i = 0; i < values.size(); ++i)
            WrapperToJson<Wrapped, Json>(managed::ArrayGetRef(access.array, i), field.elementClass, values[i]);
        Writer(context).Transfer(values, field.name, field.metaFlags);
    }

    // --- Engine object references ------------------------------------------------------------------

    JSONObjectReference WrittenReference(managed::Object* wrapper)
    {
        JSONObjectReference reference;
        reference.instanceID = streamedfields::InstanceIDOfReference(wrapper);
        // An id of 0 stands for no object and is not noted. Any other id enters the set before it
        // reaches the text, so that JSONReferenceToScriptingObject accepts it when the text is
        // read back.
        if (reference.instanceID != 0)
            NoteJSONWrittenReference(reference.instanceID);
        return reference;
    }

    void WriteReference(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        Writer(context).Transfer(WrittenReference(FieldReference(field, context)), field.name, field.metaFlags);
    }

    // Each element gives one reference at its own index, and the ids are noted while the list is
    // built, before anything is transferred.
    void WriteReferenceArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ArrayAccess access{&field, &context};
        access.Init(false);
        dynamic_array<JSONObjectReference> references(kMemTempAlloc);
        references.resize_initialized(ArrayCount(access));
        for (size_t i = 0; i < references.size(); ++i)
            references[i] = WrittenReference(managed::ArrayGetRef(access.array, i));
        Writer(context).Transfer(references, field.name, field.metaFlags);
    }

    // --- Nested classes --------------------------------------------------------------------------------

    // A null nested object or array element is written as a new default object that is not stored:
    // writing never changes the object written.
    managed::Object* ObjectOrDefault(managed::Object* object, managed::Class* klass) { return object != nullptr ? object : NewConstructed(klass); }

    // Writes the nested object by running the commands that follow this one, nestedCommandCount of
    // them, against the nested target. EndObject is due only when BeginObject returned true.
    void WriteNestedClass(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        JSONWrite& writer = Writer(context);
        if (!writer.BeginObject(field.name, field.metaFlags))
        {
            // The nested commands must be stepped over when they are not run. Otherwise they would
            // be run next as if they belonged to the outer object. With three nested commands,
            // current moves on by three.
            context.iterator->current += field.nestedCommandCount;
            return;
        }
        // The false means that a null nested object is not filled in on the object being written;
        // ReadNestedClass passes true here, where a new object is wanted.
        ExecuteNestedSerializationCommands(context, field.nestedCommandCount, streamedfields::NestedClassTarget(field, context, false));
        writer.EndObject();
    }

    void WriteNestedClassArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // The nested commands run once for each element, so their start is kept and the iterator
        // is moved past them at once. It then stands correctly on every way out: a refused array,
        // an empty one or a full one.
        const SerializationCommand* first = context.iterator->current;
        context.iterator->current += field.nestedCommandCount;
        JSONWrite& writer = Writer(context);
        if (!writer.BeginArray(field.name, field.metaFlags))
            return;
        ArrayAccess access{&field, &context};
        access.Init(false);
        const size_t count = ArrayCount(access);
        for (size_t i = 0; i < count; ++i)
        {
            TransferTarget target = access.ElementTarget(i, false);
            // Only an element that is an object can be null; a struct element lies in the array
            // itself. The default goes into the local target, so the array keeps its null.
            if (target.isObject)
                target.data = ObjectOrDefault(static_cast<managed::Object*>(target.data), field.elementClass);
            // Array elements have no names of their own, so each is begun with the same name. A
            // refused element is skipped without an EndObject, and the loop goes on with the next.
            if (writer.BeginObject("data", 0))
            {
                // Replays the same commands with another target each time: 4 elements and 3 nested
                // commands mean 4 passes over the 3 commands that start at first.
                streamedfields::RunRange(first, field.nestedCommandCount, context, target);
                writer.EndObject();
            }
        }
        writer.EndArray();
    }

    // =============================================================================================
    // Reading
    // =============================================================================================

    template<class Native>
    void ReadValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Reads straight into the object's memory, with no temporary and no DidReadLastProperty
        // test, unlike the array, string and wrapper readers.
        Reader(context).Transfer(*static_cast<Native*>(FieldAddress(field, context)), field.name, field.metaFlags);
    }

    // A read that found its member resizes the managed array (a new one when the length changes),
    // lets fill set the elements and stores the array back.
    template<class Fill>
    void StoreReadArray(const ScriptFieldDescription& field, CommandExecutionContext& context, size_t count, Fill fill)
    {
        ArrayAccess access{&field, &context};
        access.Init(true);
        // Must come before fill, because a change of length replaces the managed array, and
        // elements set earlier would end up in the old one.
        access.Resize(int32_t(count));
        fill(access);
        // Comes last, so that a newly made array reaches the field only after its elements are
        // set.
        access.Store();
    }

    // The member read as a vector of values; when the text has it, the field's array is resized to
    // it, fill(access, values) sets the elements and the array is stored back. False when the text
    // lacks the member: the field keeps its value.
    template<class Value, class Fill>
    bool ReadArrayMember(const ScriptFieldDescription& field, CommandExecutionContext& context, Fill fill)
    {
        JSONRead& reader = Reader(context);
        // The values are collected in temporary memory first, so the managed array is not touched
        // until it is known that the text has the member.
        dynamic_array<Value> values(kMemTempAlloc);
        reader.TransferVector(values, field.name, field.metaFlags);
        // The answer concerns the latest transfer, so it has to be asked for before the reader is
        // used for anything else.
        if (!reader.DidReadLastProperty())
            return false;
        StoreReadArray(field, context, values.size(), [&](ArrayAccess& access) { fill(access, values); });
        return true;
    }

    // Copies the values over as one block: 3 floats are 3 * 4 = 12 bytes. This suits only plain
    // values; arrays of managed references go through ArraySetRef instead. The test for an empty
    // list avoids asking for element 0 of an array that has none.
    template<class Native>
    void ReadArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ReadArrayMember<Native>(field, context, [](ArrayAccess& access, const dynamic_array<Native>& values) {
            if (!values.empty())
                std::memcpy(access.Element(0), values.data(), values.size() * sizeof(Native));
        });
    }

    // The text may hold more or fewer elements than the buffer, whose size is fixed, so the values
    // go into a temporary list first and only the part that fits is copied.
    template<class Native>
    void ReadFixedBuffer(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        JSONRead& reader = Reader(context);
        dynamic_array<Native> values(kMemTempAlloc);
        reader.TransferVector(values, field.name, field.metaFlags);
        if (!reader.DidReadLastProperty())
            return;
        // At most the buffer's capacity; elements past the ones read keep their values.
        const size_t capacity = size_t(managed::ClassGetValueSize(field.klass)) / sizeof(Native);
        // With a capacity of 8, a text of 10 elements copies the first 8, and a text of 5 copies 5
        // and leaves the last 3 as they were.
        const size_t count = std::min(capacity, values.size());
        if (count > 0)
            std::memcpy(FieldAddress(field, context), values.data(), count * sizeof(Native));
    }

    // Managed strings cannot be changed in place, so the field gets a new one. When the text lacks
    // the member, the field keeps the string it had.
    void ReadString(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        JSONRead& reader = Reader(context);
        core::string text(kMemTempAlloc);
        reader.Transfer(text, field.name, field.metaFlags);
        if (reader.DidReadLastProperty())
            FieldReference(field, context) = reinterpret_cast<managed::Object*>(managed::StringNewLength(text.c_str(), text.size()));
    }

    // The elements are references, so each is stored through ArraySetRef, which lets the runtime
    // keep track of them, and not copied as raw memory.
    void ReadStringArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ReadArrayMember<core::string>(field, context, [](ArrayAccess& access, const dynamic_array<core::string>& values) {
            for (size_t i = 0; i < values.size(); ++i)
                managed::ArraySetRef(access.array, i,
                                     reinterpret_cast<managed::Object*>(managed::StringNewLength(values[i].c_str(), values[i].size())));
        });
    }

    // Wrappers: the member is read into a default value, which then replaces the wrapper's value
    // whole (a null field gets a new wrapper).
    template<class Wrapped, class Json>
    void CopyJsonIntoSlot(managed::Object*& slot, managed::Class* klass, const Json& json)
    {
        // The slot is taken by reference because CopyIntoWrapper may have to put a new wrapper
        // there. A caller that passes a local variable must store it back itself.
        Wrapped wrapped{};
        WrapperTraits<Wrapped, Json>::FromJson(json, wrapped);
        streamedfields::CopyIntoWrapper<Wrapped>(slot, klass, wrapped);
    }

    template<class Wrapped, class Json>
    void ReadWrapper(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        JSONRead& reader = Reader(context);
        Json json{};
        reader.Transfer(json, field.name, field.metaFlags);
        if (!reader.DidReadLastProperty())
            return;
        // Refers to the field itself and is not a copy of it, so a wrapper made for a null field
        // lands in the object.
        managed::Object*& slot = FieldReference(field, context);
        CopyJsonIntoSlot<Wrapped, Json>(slot, field.klass, json);
    }

    template<class Wrapped, class Json>
    void ReadWrapperArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ReadArrayMember<Json>(field, context, [&field](ArrayAccess& access, const dynamic_array<Json>& values) {
            for (size_t i = 0; i < values.size(); ++i)
            {
                // The element is held in a local variable here, so it is stored back after the
                // copy. Without that, a wrapper newly made for a null element would be lost.
                managed::Object* element = managed::ArrayGetRef(access.array, i);
                CopyJsonIntoSlot<Wrapped, Json>(element, field.elementClass, values[i]);
                managed::ArraySetRef(access.array, i, element);
            }
        });
    }

    // Two cases differ here: a member missing from the text leaves the old reference in place,
    // while a member whose id cannot be accepted sets the field to null.
    void ReadReference(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        JSONRead& reader = Reader(context);
        JSONObjectReference reference;
        reader.Transfer(reference, field.name, field.metaFlags);
        if (reader.DidReadLastProperty())
            FieldReference(field, context) = JSONReferenceToScriptingObject(reference.instanceID, field.klass, reader.GetFlags());
    }

    // An id that is not accepted gives null at its own index, so the array's length and the
    // positions of the other elements still match the text.
    void ReadReferenceArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        const uint32_t options = Reader(context).GetFlags();
        ReadArrayMember<JSONObjectReference>(field, context, [&field, options](ArrayAccess& access, const dynamic_array<JSONObjectReference>& references) {
            for (size_t i = 0; i < references.size(); ++i)
                managed::ArraySetRef(access.array, i, JSONReferenceToScriptingObject(references[i].instanceID, field.elementClass, options));
        });
    }

    // The type name the reader gets along with a nested member or element; a null class takes the
    // fixed name without a call to ClassGetName.
    const char* NestedTypeName(managed::Class* klass) { return klass != nullptr ? managed::ClassGetName(klass) : "Generic Mono"; }

    void ReadNestedClass(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // A null nested object gets a new default object, also when the text has no member for it.
        const TransferTarget target = streamedfields::NestedClassTarget(field, context, true);
        JSONRead& reader = Reader(context);
        if (!reader.BeginMember(field.name, field.metaFlags, NestedTypeName(field.klass)))
        {
            // As in WriteNestedClass, the commands that are not run must be stepped over, or they
            // would be applied to the outer object.
            context.iterator->current += field.nestedCommandCount;
            return;
        }
        ExecuteNestedSerializationCommands(context, field.nestedCommandCount, target);
        reader.EndMember();
    }

    // Tells three kinds of member apart: a JSON null resizes the array to no elements, anything
    // else that is not an array logs an error and leaves the field alone, and an array sets both
    // length and elements. EndMember closes the member in all three cases.
    void ReadNestedClassArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Saved and stepped over before anything can return, for the same reason as in
        // WriteNestedClassArray.
        const SerializationCommand* first = context.iterator->current;
        context.iterator->current += field.nestedCommandCount;
        JSONRead& reader = Reader(context);
        if (!reader.BeginMember(field.name, field.metaFlags, "Array"))
            return;
        if (reader.IsCurrentNull())
            StoreReadArray(field, context, 0, [](ArrayAccess&) {});
        else if (!reader.IsCurrentArray())
            ErrorString("Unexpected node type.");
        else
        {
            const size_t count = reader.GetCurrentArraySize();
            StoreReadArray(field, context, count, [&](ArrayAccess& access) {
                for (size_t i = 0; i < count; ++i)
                {
                    const TransferTarget target = access.ElementTarget(i, true);
                    // The nested callbacks read their members from the reader's current position,
                    // so the reader has to stand on element i before the commands run and leave it
                    // again before the next element.
                    reader.BeginArrayElement(i, NestedTypeName(field.elementClass));
                    streamedfields::RunRange(first, field.nestedCommandCount, context, target);
                    reader.EndArrayElement();
                }
            });
        }
        reader.EndMember();
    }

    // =============================================================================================
    // GUI styles (present only with the GUI module)
    // =============================================================================================

    // The serialized members of a managed style; a null style gives a new style's (made for this
    // copy only: the field stays null).
    GUIStyleData StyleOf(managed::Object* style, managed::Class* klass)
    {
        GUIStyleData data;
        streamedfields::StyleOf(style, klass, data);
        return data;
    }

    // A style's texture and font ids are references this run gave out.
    const GUIStyleData& NoteStyleReferences(const GUIStyleData& style)
    {
        // These ids are transferred as part of the style data and do not pass through
        // WrittenReference, so they have to be noted here; otherwise WasJSONReferenceWritten would
        // answer false for them. The argument is returned so that the call can stand inside the
        // transfer.
        for (const GUIStyleStateData& state : style.states)
            if (state.background != 0)
                NoteJSONWrittenReference(state.background);
        if (style.font != 0)
            NoteJSONWrittenReference(style.font);
        return style;
    }

    void WriteStyleValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        const GUIStyleData style = StyleOf(FieldReference(field, context), field.klass);
        Writer(context).Transfer(NoteStyleReferences(style), field.name, field.metaFlags);
    }

    void WriteStyleArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ArrayAccess access{&field, &context};
        access.Init(false);
        dynamic_array<GUIStyleData> styles(kMemTempAlloc);
        styles.resize_initialized(ArrayCount(access));
        // The assignment yields styles[i] itself, so the ids are noted from the stored copy that
        // is transferred below.
        for (size_t i = 0; i < styles.size(); ++i)
            NoteStyleReferences(styles[i] = StyleOf(managed::ArrayGetRef(access.array, i), field.elementClass));
        Writer(context).Transfer(styles, field.name, field.metaFlags);
    }

    // The text replaces the whole style: what it lacks takes a new style's values.
    void ReadStyleValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        JSONRead& reader = Reader(context);
        GUIStyleData style;
        reader.Transfer(style, field.name, field.metaFlags);
        if (!reader.DidReadLastProperty())
            return;
        managed::Object*& slot = FieldReference(field, context);
        streamedfields::AssignStyle(slot, field.klass, style);
        // Has to follow AssignStyle, as it works on the style that slot holds after the
        // assignment, which for a field that was null is not there before.
        streamedfields::CallStyleAfterDeserialize(slot);
    }

    void ReadStyleArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // The result is kept because the fix-up may run only when the array was really replaced;
        // if the text lacks the member, the existing styles are left untouched.
        const bool read = ReadArrayMember<GUIStyleData>(field, context, [&field](ArrayAccess& access, const dynamic_array<GUIStyleData>& styles) {
            for (size_t i = 0; i < styles.size(); ++i)
            {
                managed::Object* element = managed::ArrayGetRef(access.array, i);
                streamedfields::AssignStyle(element, field.elementClass, styles[i]);
                // Stores the local reference back, since AssignStyle may have changed which object
                // it points to.
                managed::ArraySetRef(access.array, i, element);
            }
        });
        // Every element's fix-up, once all are assigned.
        if (read)
            streamedfields::CallStyleArrayAfterDeserialize(field, context);
    }

    // =============================================================================================
    // The tables
    // =============================================================================================

    struct RowCallbacks
    {
        SerializationCommandCallback value;
        SerializationCommandCallback array;
        // Null for types that cannot be elements of a fixed buffer. C# allows only primitive types
        // there, so Int32 has a callback and Vector3 has none.
        SerializationCommandCallback fixedBuffer;
    };

    // Builds the row for types read and written in place by a cast of the field's address, so
    // Native must have the same size and layout as the managed type. Passing true adds the fixed
    // buffer callback.
    template<bool kWriting, class Native>
    RowCallbacks InPlaceRow(bool fixedBuffer)
    {
        if constexpr (kWriting)
            return RowCallbacks{&WriteValue<Native>, &WriteArray<Native>, fixedBuffer ? &WriteFixedBuffer<Native> : nullptr};
        else
            return RowCallbacks{&ReadValue<Native>, &ReadArray<Native>, fixedBuffer ? &ReadFixedBuffer<Native> : nullptr};
    }

    // Rows for classes whose fields are references to an object owning a native value. Such fields
    // cannot be fixed buffer elements, so that callback stays null.
    template<bool kWriting, class Wrapped, class Json>
    RowCallbacks WrapperRow()
    {
        if constexpr (kWriting)
            return RowCallbacks{&WriteWrapper<Wrapped, Json>, &WriteWrapperArray<Wrapped, Json>, nullptr};
        else
            return RowCallbacks{&ReadWrapper<Wrapped, Json>, &ReadWrapperArray<Wrapped, Json>, nullptr};
    }

    template<bool kWriting>
    void FillTable(TransferCallbackTable& table)
    {
        // Emptied first, so that filling the same table again does not leave each class in it
        // twice.
        table.entries.clear();
        auto core = [](const char* name) { return managed::GetCoreClass("System", name); };
        managed::Image* module = managed::ImageFromName("VeltoEngine.CoreModule.dll");
        // Without the module every lookup gives null, and push drops rows with a null class, so
        // the table then simply has no rows for engine types.
        auto engine = [module](const char* name) { return module != nullptr ? managed::ClassFromName(module, "VeltoEngine", name) : nullptr; };
        // The row numbers in the comments below assume that every class was found. Each dropped
        // row moves the later ones up by one: without Vector3, Vector3Int would be the fifth
        // entry.
        auto push = [&table](managed::Class* klass, const RowCallbacks& row, uint32_t flags) {
            if (klass != nullptr)
                table.Push(TransferCallbackEntry{klass, row.value, row.array, row.fixedBuffer, flags, false});
        };
        // Boolean shares this row with Byte, and Char shares the next with UInt16. The callbacks
        // are the same, so only the flag in the entry tells JSON to treat the value as a boolean
        // or a character.
        const RowCallbacks byteRow = InPlaceRow<kWriting, uint8_t>(true);
        const RowCallbacks charRow = InPlaceRow<kWriting, uint16_t>(true);
        const RowCallbacks stringRow = kWriting ? RowCallbacks{&WriteString, &WriteStringArray, nullptr} : RowCallbacks{&ReadString, &ReadStringArray, nullptr};
        push(core("Int32"), InPlaceRow<kWriting, int32_t>(true), 0);                              // 1
        push(core("Boolean"), byteRow, kJSONMetaBoolean);                                           // 2
        push(core("Single"), InPlaceRow<kWriting, float>(true), 0);                                // 3
        push(core("String"), stringRow, 0);                                                         // 4
        push(engine("Vector3"), InPlaceRow<kWriting, Vector3f>(false), 0);                          // 5
        push(engine("Vector3Int"), InPlaceRow<kWriting, int3_storage>(false), 0);                   // 6
        push(engine("Vector2"), InPlaceRow<kWriting, Vector2f>(false), 0);                          // 7
        push(engine("Vector2Int"), InPlaceRow<kWriting, int2_storage>(false), 0);                   // 8
        push(engine("Quaternion"), InPlaceRow<kWriting, Quaternionf>(false), 0);                    // 9
        push(engine("Color"), InPlaceRow<kWriting, ColorRGBAf>(false), 0);                          // 10
        push(engine("Bounds"), InPlaceRow<kWriting, AABB>(false), 0);                               // 11
        push(engine("BoundsInt"), InPlaceRow<kWriting, BoundsInt>(false), 0);                       // 12
        push(core("Byte"), byteRow, 0);                                                             // 13
        push(core("Int16"), InPlaceRow<kWriting, int16_t>(true), 0);                               // 14
        push(core("Int64"), InPlaceRow<kWriting, int64_t>(true), 0);                               // 15
        push(core("Char"), charRow, kJSONMetaCharacter);                                            // 16
        push(engine("Vector4"), InPlaceRow<kWriting, Vector4f>(false), 0);                          // 17
        push(engine("Rect"), InPlaceRow<kWriting, Rectf>(false), 0);                                // 18
        push(engine("RectInt"), InPlaceRow<kWriting, RectIntStorage>(false), 0);                    // 19
        push(engine("Matrix4x4"), InPlaceRow<kWriting, Matrix4x4f>(false), 0);                      // 20
        push(engine("Color32"), InPlaceRow<kWriting, ColorRGBA32>(false), 0);                       // 21
        push(engine("LayerMask"), InPlaceRow<kWriting, BitField>(false), 0);                        // 22
        push(engine("PropertyName"), InPlaceRow<kWriting, PropertyNameStorage>(false), 0);          // 23
        push(engine("AnimationCurve"), WrapperRow<kWriting, AnimationCurve, AnimationCurve>(), 0);  // 24
        push(engine("Gradient"), WrapperRow<kWriting, Gradient, Gradient>(), 0);                    // 25
        push(engine("RectOffset"), WrapperRow<kWriting, RectOffsetValue, RectOffset>(), 0);         // 26
        push(core("SByte"), InPlaceRow<kWriting, int8_t>(true), 0);                                // 27
        push(core("UInt16"), charRow, 0);                                                           // 28
        push(core("UInt32"), InPlaceRow<kWriting, uint32_t>(true), 0);                             // 29
        push(core("UInt64"), InPlaceRow<kWriting, uint64_t>(true), 0);                             // 30
        push(core("Double"), InPlaceRow<kWriting, double>(true), 0);                               // 31
        // Row 32: the GUI module's style class, only while the module is there.
        IIMGUI* gui = GetIIMGUI();
        // Either the interface or the class it returns can be null; in both cases the table has no
        // row for styles.
        if (managed::Class* styleClass = gui != nullptr ? gui->GetGUIStyleClass() : nullptr)
        {
            if constexpr (kWriting)
                table.Push(TransferCallbackEntry{styleClass, &WriteStyleValue, &WriteStyleArray, nullptr, 0, true});
            else
                table.Push(TransferCallbackEntry{styleClass, &ReadStyleValue, &ReadStyleArray, nullptr, 0, true});
        }
        // These callbacks are not tied to a class: they belong to kinds of commands, while the
        // rows above are chosen by the type of a field or element.
        table.serializationCallbackCommand = &SerializationCallback<kWriting>;
        table.arrayCommand = &ArrayCommand;
        if constexpr (kWriting)
        {
            table.nestedClassCommand = &WriteNestedClass;
            table.nestedClassArrayElementCommand = &WriteNestedClassArray;
            table.engineObjectEntry = TransferCallbackEntry{engine("Object"), &WriteReference, &WriteReferenceArray, nullptr, 0, true};
        }
        else
        {
            table.nestedClassCommand = &ReadNestedClass;
            table.nestedClassArrayElementCommand = &ReadNestedClassArray;
            table.engineObjectEntry = TransferCallbackEntry{engine("Object"), &ReadReference, &ReadReferenceArray, nullptr, 0, true};
        }
    }
}

// Inserts whatever it is given, so leaving out 0 is up to the caller. Noting the same id again
// changes nothing, since ids is a set.
void NoteJSONWrittenReference(int32_t instanceID)
{
    jsonfields::WrittenReferences& written = jsonfields::Written();
    std::lock_guard<std::mutex> lock(written.mutex);
    written.ids.insert(instanceID);
}

// Says only that the id was noted at some time, not that its object is still there; the two
// functions below therefore go on to FindRegisteredObject.
bool WasJSONReferenceWritten(int32_t instanceID)
{
    jsonfields::WrittenReferences& written = jsonfields::Written();
    std::lock_guard<std::mutex> lock(written.mutex);
    return written.ids.count(instanceID) != 0;
}

// Gives the id back unchanged when it may be used and 0 otherwise. It must have been written, its
// object must be registered now and, if a type is given, the object must be of that type. For
// example, a noted id whose object has since gone gives 0.
int32_t FilterJSONReadReference(int32_t instanceID, const TypeRecord* type, void*)
{
    if (instanceID == 0 || !WasJSONReferenceWritten(instanceID))
        return 0;
    Object* object = FindRegisteredObject(instanceID);
    if (object == nullptr || (type != nullptr && !object->Is(type)))
        return 0;
    return instanceID;
}

// Resolves an id to the managed wrapper of its object, or to null at the first check that fails.
// With kJSONReferencesAsFileAndPathIDs set, the check against the written ids is skipped, but the
// object must still be registered and fit the field's class.
ScriptingObjectPtr JSONReferenceToScriptingObject(int32_t instanceID, ScriptingClassPtr fieldClass, uint32_t options)
{
    if (instanceID == 0)
        return nullptr;
    // Instance ids in the text itself: only those this run wrote.
    if ((options & kJSONReferencesAsFileAndPathIDs) == 0 && !WasJSONReferenceWritten(instanceID))
        return nullptr;
    // A live object only: an id never makes anything load.
    Object* object = FindRegisteredObject(instanceID);
    if (object == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
    // The id alone says nothing about the type, so the class is compared before the wrapper is
    // handed out; without this, a field could end up holding an object its declared type does not
    // allow. A null fieldClass accepts any wrapper.
    if (wrapper == nullptr || (fieldClass != nullptr && !managed::ClassIsSubclassOf(managed::ObjectGetClass(wrapper), fieldClass)))
        return nullptr;
    return wrapper;
}

void FillJSONWriteCallbackTable(TransferCallbackTable& table) { jsonfields::FillTable<true>(table); }
void FillJSONReadCallbackTable(TransferCallbackTable& table) { jsonfields::FillTable<false>(table); }

// Each table is filled before it is registered, so it is complete when others can find it. The
// classes are looked up during the fill, so the managed assemblies must be loaded by then, or
// their rows are left out. The tables are not freed here after they are handed over.
void CreateJSONTransferCallbackTables()
{
    auto* read = new TransferCallbackTable();
    FillJSONReadCallbackTable(*read);
    RegisterTransferCallbackTable(kScriptTransferJSONRead, read);
    auto* write = new TransferCallbackTable();
    FillJSONWriteCallbackTable(*write);
    RegisterTransferCallbackTable(kScriptTransferJSONWrite, write);
}

// Adds the read list first and tries the write list only if that succeeded. Both calls share
// depthLimitReported, so what the first one sets is seen by the second.
void AddJSONSerializationCommandLists(ScriptingClassPtr klass, SerializationCommandCache& cache, bool& depthLimitReported)
{
    // A cache without room simply lacks the JSON lists: the JSON utility builds its own lists anyway.
    if (AddSerializationCommandListForKind(MakeTransferKindKey(kScriptTransferJSONRead, false), klass, cache, depthLimitReported))
        (void)AddSerializationCommandListForKind(MakeTransferKindKey(kScriptTransferJSONWrite, false), klass, cache, depthLimitReported);
}
