// The streamed write and read of script fields: one value, array and fixed-buffer callback per field
// type, and the structural commands (arrays, nested classes, object references, serialization
// callbacks). The swapped read shares the read's callbacks: the read transfer swaps its scalars.
#include <cstring>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldInternals.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldTransfers.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

namespace streamedfields
{
    // A struct element has no object of its own, so its target is the array itself plus a base
    // offset. A class element's target is the element object, and its data stays null when the
    // slot is null and `create` is false.
    TransferTarget ArrayAccess::ElementTarget(size_t index, bool create) const
    {
        TransferTarget target;
        target.klass = field->elementClass;
        if (field->isValueType)
        {
            target.isObject = false;
            target.data = array;
            // The elements start 32 bytes into the array object. With 12-byte elements, index 2
            // gives 32 + 24 = 56, and the element's first field, whose offset of 16 counts the
            // object header, resolves to 56 + 16 - 16 = 56.
            target.baseOffset = int32_t(32 + index * size_t(field->elementSize));
            return target;
        }
        managed::Object* element = managed::ArrayGetRef(array, index);
        if (element == nullptr && create)
        {
            // The new object goes into the array before the caller runs any command on it, so what
            // the commands fill is what the array holds.
            element = NewConstructed(field->elementClass);
            managed::ArraySetRef(array, index, element);
        }
        target.data = element;
        return target;
    }

    template<class T>
    T& TransferOf(CommandExecutionContext& context)
    {
        // The cast is unchecked: a table filled for one transfer class may only be run with a
        // transfer object of that class in the context.
        return *static_cast<T*>(context.transfer);
    }

    void* FieldAddress(const ScriptFieldDescription& field, const CommandExecutionContext& context)
    {
        return context.target.FieldAddress(field.offset);
    }
    managed::Object*& FieldReference(const ScriptFieldDescription& field, const CommandExecutionContext& context)
    {
        // Returned by reference, so that callers can replace the object in the field as well as
        // read it.
        return *static_cast<managed::Object**>(FieldAddress(field, context));
    }

    // A constructor that throws does not stop the transfer: its exception is logged here, and the
    // caller goes on with the result of a plain allocation of the same class.
    managed::Object* NewConstructed(managed::Class* klass)
    {
        managed::Object* exception = nullptr;
        managed::Object* object = managed::ObjectNewAndConstruct(klass, &exception);
        if (exception != nullptr)
        {
            LogScriptingException(exception, 0, nullptr, false);
            // The object is used in whatever state its constructor left it.
            object = managed::ObjectNew(klass);
        }
        return object;
    }

    // --- Plain values ----------------------------------------------------------------------------

    template<class Transfer, class T, bool kAlign>
    void ScalarValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // kAlign is set in the table for the types narrower than 4 bytes (bytes, booleans, 16-bit
        // integers, characters), so a single such value is padded before the next field. The wider
        // types are stored with no align after them.
        Transfer& transfer = TransferOf<Transfer>(context);
        transfer.TransferBasicData(*static_cast<T*>(FieldAddress(field, context)));
        if constexpr (kAlign)
            transfer.Align();
    }

    // The values transferred in place: the managed bytes already are the engine form.
    template<class Transfer, class T, int kCount>
    void MoveScalars(Transfer& transfer, void* data, managed::Class*)
    {
        // The managed struct must consist of exactly kCount values of T with no gaps. They go
        // through the transfer one at a time, which lets a swapped read reverse each scalar by
        // itself.
        T* values = static_cast<T*>(data);
        for (int i = 0; i < kCount; ++i)
            transfer.TransferBasicData(values[i]);
    }

    // Sixteen floats stored column after column, transferred row by row.
    template<class Transfer>
    void MoveMatrix(Transfer& transfer, void* data, managed::Class*)
    {
        // In column order, element 4 is row 0 of column 1, so the indices 0, 4, 8, 12 form the
        // first stored row. Reading walks the same order, which puts each value back into its own
        // column.
        static constexpr int kRowOrder[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
        float* values = static_cast<float*>(data);
        for (int index : kRowOrder)
            transfer.TransferBasicData(values[index]);
    }

    // The bytes r, g, b, a as they are, in either byte order.
    template<class Transfer>
    void MoveColor32(Transfer& transfer, void* data, managed::Class*)
    {
        // The bytes go directly to the stream because they are four separate channels. Sent as one
        // 32-bit scalar they would come out reversed from a swapped read.
        if constexpr (kWriting<Transfer>)
            transfer.GetStream().WriteInline(data, 4);
        else
            transfer.GetStream().ReadInline(data, 4);
    }

    // A 32-bit id followed by an align, alone and as an array element.
    template<class Transfer>
    void MoveAlignedInt(Transfer& transfer, void* data, managed::Class*)
    {
        transfer.TransferBasicData(*static_cast<int32_t*>(data));
        transfer.Align();
    }

    // Turns an element mover into the callback of a single field. The same movers serve
    // InPlaceArray, so a value has the same stored form alone and inside an array.
    template<class Transfer, void (*kMove)(Transfer&, void*, managed::Class*)>
    void InPlaceValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        kMove(TransferOf<Transfer>(context), FieldAddress(field, context), field.klass);
    }

    // --- Strings -----------------------------------------------------------------------------------

    void WriteString(StreamWriteTransfer& transfer, managed::String* string)
    {
        // The stored count is the number of UTF-8 bytes, not of characters: a two-letter text with
        // one letter outside ASCII, encoded in two bytes, is written with the count 3.
        char* text = managed::StringToUtf8(string);
        const int32_t length = int32_t(std::strlen(text));
        int32_t count = length;
        transfer.TransferBasicData(count);
        if (length > 0)
            transfer.GetStream().Write(text, size_t(length));
        // The converted text belongs to this method and goes back to the runtime that allocated
        // it, once the stream has taken the bytes.
        managed::FreeText(text);
        transfer.Align();
    }

    managed::String* ReadString(StreamReadTransfer& transfer)
    {
        int32_t length = transfer.ReadArraySize();
        // The count is checked before the buffer below is sized from it, so a damaged length can
        // neither cause a huge allocation nor read past the data. The align still runs on this
        // path.
        if (!transfer.CheckArrayCount(length, 1))
        {
            transfer.Align();
            return managed::StringNew("");
        }
        // The text is gathered in a native buffer first, since the managed string is created from
        // finished bytes together with their explicit length.
        std::string text(size_t(length), '\0');
        if (length > 0)
            transfer.GetStream().Read(text.data(), size_t(length));
        transfer.Align();
        return managed::StringNewLength(text.data(), text.size());
    }

    // A read puts a newly made string into the field and leaves the old string object untouched,
    // so other holders of that object see no change.
    template<class Transfer>
    void StringValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        managed::Object*& slot = FieldReference(field, context);
        if constexpr (kWriting<Transfer>)
            WriteString(TransferOf<Transfer>(context), reinterpret_cast<managed::String*>(slot));
        else
            slot = reinterpret_cast<managed::Object*>(ReadString(TransferOf<Transfer>(context)));
    }

    // --- Engine object references ------------------------------------------------------------------

    // The managed object of an engine object's id. A threaded read (loading thread) looks the id up
    // under the object-table lock and, when no object is registered under it, asks the persistent
    // manager's threaded load, with no lock held.
    managed::Object* InstanceIDToScriptingObject(int32_t instanceID, uint32_t options)
    {
        // Id 0 stands for "no object", which is also what InstanceIDOfReference gives for a null
        // field, so null survives a write and a read.
        if (instanceID == 0)
            return nullptr;
        if ((options & kTransferThreadedRead) == 0)
            return GetScriptingWrapperForInstanceID(instanceID);
        // The threaded path first tries the objects already registered and turns to the persistent
        // manager only for an id that is not found. Without a persistent manager, the reference
        // simply becomes null.
        Object* object = FindRegisteredObject(instanceID);
        if (object == nullptr)
            if (ObjectPersistenceInterface* persistence = GetObjectPersistence())
                object = persistence->LoadObjectThreaded(instanceID);
        // Both lookups yield a native object, while a script field needs the managed wrapper,
        // which is made here if the object has none yet.
        return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
    }

    // The wrapper of a stored id, or null when it is missing or not of the field's class: a field
    // declared of one engine class never holds an object of an unrelated one.
    managed::Object* ReferenceForInstanceID(int32_t instanceID, managed::Class* fieldClass, uint32_t options)
    {
        managed::Object* wrapper = InstanceIDToScriptingObject(instanceID, options);
        // A null field class turns the check off and accepts any wrapper. Without the check, a
        // stored id that now belongs to an object of another class would put a wrongly typed
        // object into the field, and script code would then access it with the wrong layout.
        if (wrapper == nullptr || (fieldClass != nullptr && !managed::ClassIsSubclassOf(managed::ObjectGetClass(wrapper), fieldClass)))
            return nullptr;
        return wrapper;
    }

    int32_t InstanceIDOfReference(managed::Object* wrapper) { return wrapper != nullptr ? ScriptingObjectGetInstanceID(wrapper) : 0; }

    template<class Transfer>
    void ReferenceValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        Transfer& transfer = TransferOf<Transfer>(context);
        managed::Object*& slot = FieldReference(field, context);
        // A write derives the id from the wrapper in the field. A read starts from 0, has
        // TransferPPtr fill the id in and then overwrites the field in every case, so a missing or
        // mismatched object clears the old reference instead of leaving it.
        int32_t instanceID = kWriting<Transfer> ? InstanceIDOfReference(slot) : 0;
        transfer.TransferPPtr(instanceID, field.metaFlags);
        if constexpr (!kWriting<Transfer>)
            slot = ReferenceForInstanceID(instanceID, field.klass, context.transferFlags);
    }

    // --- Arrays --------------------------------------------------------------------------------------

    // The count of a stored array, checked against what the data can hold.
    bool ReadCount(StreamReadTransfer& transfer, int32_t& count, size_t minimumElementBytes)
    {
        // The minimum element size turns the count into a lower bound of needed bytes: 1000
        // elements of at least 12 bytes need 12000. A refused count is also reset to 0, so a
        // caller does not see the damaged number.
        count = transfer.ReadArraySize();
        if (transfer.CheckArrayCount(count, minimumElementBytes))
            return true;
        count = 0;
        return false;
    }

    // The one path for all arrays whose elements a plain function can move. Arrays of nested
    // classes go through NestedClassArray instead, because their elements need a range of
    // commands.
    template<class Transfer>
    void ArrayElements(const ScriptFieldDescription& field, CommandExecutionContext& context, void (*element)(Transfer&, void*, managed::Class*),
                       size_t minimumElementBytes, bool doubleAlign, SerializationCommandCallback afterRead)
    {
        Transfer& transfer = TransferOf<Transfer>(context);
        ArrayAccess access{&field, &context};
        // Only a read asks for a missing List to be made, as it needs somewhere to put the items.
        // A write leaves a null field as it is.
        access.Init(!kWriting<Transfer>);
        if constexpr (kWriting<Transfer>)
        {
            // A null array or List has length -1 and is written as count 0. Reading that back
            // makes an empty array, so the difference between null and empty is not kept.
            int32_t count = access.length > 0 ? access.length : 0;
            transfer.TransferBasicData(count);
            for (int32_t i = 0; i < count; ++i)
                element(transfer, access.Element(size_t(i)), field.elementClass);
        }
        else
        {
            int32_t count = 0;
            // Leaving here changes nothing in the field: a List that Init has just made reaches
            // the field only through Store, which is not called.
            if (!ReadCount(transfer, count, minimumElementBytes))
                return;
            // With an equal count the existing array is kept and its elements are read over, so
            // wrapper objects in it are reused. A List of 2 items over an array of 4 also keeps
            // that array when 4 are read, but gets a new one when 3 are read.
            access.Resize(count);
            for (int32_t i = 0; i < count; ++i)
                element(transfer, access.Element(size_t(i)), field.elementClass);
            // For a List this writes both the array and the item count; a new array without the
            // new count would leave the List with its old size.
            access.Store();
        }
        transfer.Align();
        if (doubleAlign)
            transfer.Align();
        // Runs after Store because the callback gets just the field and the context, and so has to
        // find the new array through the field.
        if (!kWriting<Transfer> && afterRead != nullptr)
            afterRead(field, context);
    }
    // The template's body is visible only in this source file, while its declaration is in the
    // shared header. These two instantiations give other source files something to link against.
    template void ArrayElements<StreamWriteTransfer>(const ScriptFieldDescription&, CommandExecutionContext&,
                                                     void (*)(StreamWriteTransfer&, void*, managed::Class*), size_t, bool, SerializationCommandCallback);
    template void ArrayElements<StreamReadTransfer>(const ScriptFieldDescription&, CommandExecutionContext&,
                                                    void (*)(StreamReadTransfer&, void*, managed::Class*), size_t, bool, SerializationCommandCallback);

    template<class Transfer, class T>
    void ScalarElement(Transfer& transfer, void* data, managed::Class*)
    {
        transfer.TransferBasicData(*static_cast<T*>(data));
    }
    template<class Transfer, class T>
    void ScalarArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // A scalar's memory size is also its stored size, so it serves as the minimum for the
        // count check. Element types narrower than 4 bytes ask for the second align.
        ArrayElements<Transfer>(field, context, &ScalarElement<Transfer, T>, sizeof(T), sizeof(T) < 4);
    }

    // kBytes must not exceed what kMove consumes for one element, or a valid array near the end of
    // the data would be refused: three floats make 12, a matrix 64. The stride in memory comes
    // from the field's elementSize, not from kBytes.
    template<class Transfer, void (*kMove)(Transfer&, void*, managed::Class*), size_t kBytes>
    void InPlaceArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ArrayElements<Transfer>(field, context, kMove, kBytes, false);
    }

    // --- Classes owning a native value (curves, gradients, rect offsets) -------------------------

    template<class Transfer, class Native>
    void WrapperValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        Transfer& transfer = TransferOf<Transfer>(context);
        managed::Object*& slot = FieldReference(field, context);
        Native value;
        if constexpr (kWriting<Transfer>)
        {
            // A null field costs a temporary managed object here, so that what is written are the
            // defaults set by the class's own constructor.
            CopyOutOfWrapper(slot, field.klass, value);
            transfer.Transfer(value, field.name);
        }
        else
        {
            transfer.Transfer(value, field.name);
            // An existing wrapper is kept and only its native value replaced, so other script
            // references to the same curve or gradient see the value that was read.
            CopyIntoWrapper(slot, field.klass, value);
        }
    }

    // An array element: a null element is written as the default value, and created when read.
    template<class Transfer, class Native>
    void WrapperElement(Transfer& transfer, void* data, managed::Class* elementClass)
    {
        auto* slot = static_cast<managed::Object**>(data);
        Native value;
        if constexpr (kWriting<Transfer>)
        {
            // Unlike WrapperValue, no managed object is made for a null element: the default is
            // that of the native type declared above, not that of the managed constructor.
            if (Native* native = NativeValueOf<Native>(*slot))
                value = *native;
            transfer.Transfer(value, "data");
        }
        else
        {
            transfer.Transfer(value, "data");
            CopyIntoWrapper(*slot, elementClass, value);
        }
    }
    template<class Transfer, class Native>
    void WrapperArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // The 4 is only a lower bound, as the stored size depends on the type: a rect offset takes
        // four 32-bit integers, 16 bytes. The check rejects absurd counts, and the elements are
        // then read by their own transfers.
        ArrayElements<Transfer>(field, context, &WrapperElement<Transfer, Native>, 4, false);
    }

    template<class Transfer>
    void StringElement(Transfer& transfer, void* data, managed::Class*)
    {
        auto* slot = static_cast<managed::Object**>(data);
        if constexpr (kWriting<Transfer>)
            WriteString(transfer, reinterpret_cast<managed::String*>(*slot));
        else
            *slot = reinterpret_cast<managed::Object*>(ReadString(transfer));
    }
    template<class Transfer>
    void StringArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Each stored string starts with a 32-bit length, so even an empty one takes 4 bytes.
        ArrayElements<Transfer>(field, context, &StringElement<Transfer>, 4, false);
    }

    template<class Transfer>
    void ReferenceElement(Transfer& transfer, void* data, managed::Class* elementClass)
    {
        // An element callback is not given the command context, so the option bits that choose the
        // threaded lookup come from the transfer itself. The field's meta flags do not reach it
        // either, and 0 is passed for them.
        auto* slot = static_cast<managed::Object**>(data);
        int32_t instanceID = kWriting<Transfer> ? InstanceIDOfReference(*slot) : 0;
        transfer.TransferPPtr(instanceID, 0);
        if constexpr (!kWriting<Transfer>)
            *slot = ReferenceForInstanceID(instanceID, elementClass, transfer.GetFlags());
    }
    template<class Transfer>
    void ReferenceArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        ArrayElements<Transfer>(field, context, &ReferenceElement<Transfer>, 4, false);
    }

    // A fixed buffer: the elements in place in the field, as many as the buffer struct holds.
    template<class Transfer, class T>
    void ScalarFixedBuffer(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        Transfer& transfer = TransferOf<Transfer>(context);
        // The buffer's length is not stored in the command but derived from the size of its
        // struct: a 32-byte buffer of 32-bit integers holds 8 elements.
        const int32_t capacity = int32_t(size_t(managed::ClassGetValueSize(field.klass)) / sizeof(T));
        auto* values = static_cast<T*>(FieldAddress(field, context));
        if constexpr (kWriting<Transfer>)
        {
            int32_t count = capacity;
            transfer.TransferBasicData(count);
            for (int32_t i = 0; i < capacity; ++i)
                transfer.TransferBasicData(values[i]);
        }
        else
        {
            int32_t count = 0;
            if (!ReadCount(transfer, count, sizeof(T)))
                return;
            // All stored elements are consumed even when the buffer is smaller, so that the stream
            // stands at the next field afterwards. With a capacity of 8 and 10 stored, the last
            // two are read and dropped; with 5 stored, elements 5 to 7 keep their former values.
            for (int32_t i = 0; i < count; ++i)
            {
                T value{};
                transfer.TransferBasicData(value);
                if (i < capacity)
                    values[i] = value;
            }
        }
        transfer.Align();
        // The same double align as in ScalarArray, which gives a fixed buffer the stored form of
        // an array with the same elements.
        if (sizeof(T) < 4)
            transfer.Align();
    }

    // --- Nested classes and serialization callbacks ----------------------------------------------

    void RunRange(const SerializationCommand* first, uint32_t count, CommandExecutionContext& outer, const TransferTarget& target)
    {
        // The range gets an iterator of its own, so running it does not move the outer one. The
        // caller must step the outer iterator past these commands itself, and may run the same
        // range again for another element.
        CommandIterator iterator{first, first + count};
        CommandExecutionContext inner{target, &iterator, outer.transfer, outer.transferFlags};
        while (iterator.current != iterator.end)
        {
            // The iterator moves on before the callback runs. A nested-class command therefore
            // finds it at its first child and can jump over its children: for N with 2 children a
            // and b followed by c, it moves from a to c, and this loop goes on with c.
            const SerializationCommand* command = iterator.current++;
            if (command->callback != nullptr)
                command->callback(command->field, inner);
        }
    }

    TransferTarget NestedClassTarget(const ScriptFieldDescription& field, const CommandExecutionContext& context, bool store)
    {
        TransferTarget target;
        target.klass = field.klass;
        if (field.isValueType)
        {
            // The struct in place: the commands change the containing object's bytes directly.
            target.isObject = false;
            target.data = context.target.data;
            // A struct field at offset 24 of an object gets the base 24. A struct inside it at
            // offset 32, which counts 16 header bytes that are not there, gets 32 + 24 - 16 = 40.
            // `data` stays the outermost object or array throughout.
            target.baseOffset = field.offset + (context.target.isObject ? 0 : context.target.baseOffset - 16);
            return target;
        }
        // A class field is an object with a header, so its commands start afresh from that object
        // with their offsets applied directly, whatever the containing target was.
        managed::Object*& slot = FieldReference(field, context);
        if (slot != nullptr)
            target.data = slot;
        else if (store)
            target.data = slot = NewConstructed(field.klass);
        else
            target.data = NewConstructed(field.klass);
        return target;
    }

    void NestedClassCommand(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // The first child is remembered before the outer iterator skips the children. Otherwise
        // the outer loop would run them a second time, against the containing object.
        const SerializationCommand* first = context.iterator->current;
        context.iterator->current += field.nestedCommandCount;
        // The target is asked for with `store` set in every kind that uses this command, so even a
        // write puts a new object into a null class field.
        RunRange(first, field.nestedCommandCount, context, NestedClassTarget(field, context, true));
    }

    template<class Transfer>
    void NestedClassArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        Transfer& transfer = TransferOf<Transfer>(context);
        // The element commands are skipped before the count is read, because the early return for
        // a refused count must also leave the outer iterator behind them. If it did not, they
        // would run with the containing object as their target.
        const SerializationCommand* first = context.iterator->current;
        context.iterator->current += field.nestedCommandCount;
        ArrayAccess access{&field, &context};
        access.Init(!kWriting<Transfer>);
        int32_t count = access.length > 0 ? access.length : 0;
        if constexpr (kWriting<Transfer>)
            transfer.TransferBasicData(count);
        else
        {
            // What an element takes depends on its commands, so only 1 byte is assumed for each.
            if (!ReadCount(transfer, count, 1))
                return;
            access.Resize(count);
        }
        for (int32_t i = 0; i < count; ++i)
        {
            // Null class elements are created and stored in the array in both directions, so a
            // write changes such an array too.
            const TransferTarget target = access.ElementTarget(size_t(i), true);
            RunRange(first, field.nestedCommandCount, context, target);
        }
        // The field receives the array only after its elements are filled. Struct elements are
        // addressed relative to the array object, so they do not need the field to point at it
        // yet.
        if constexpr (!kWriting<Transfer>)
            access.Store();
        transfer.Align();
    }

    template<class Transfer>
    void SerializationCallback(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        if ((context.transferFlags & kTransferSkipSerializationCallbacks) != 0)
            return;
        // A write runs the "before" callback, a read the "after" one.
        if (kWriting<Transfer> ? !field.before : !field.after)
            return;
        // Only a managed object can have its method invoked. A struct in place has isObject false,
        // so its callbacks are passed over.
        if (context.target.data == nullptr || !context.target.isObject)
            return;
        managed::Object* exception = nullptr;
        managed::RuntimeInvoke(field.callbackMethod, context.target.data, nullptr, &exception);
        // An exception in the script's callback is logged and goes no further, so the remaining
        // commands still run and the stream stays in step.
        if (exception != nullptr)
            LogScriptingException(exception, 0, nullptr, false);
    }

    // --- The tables ------------------------------------------------------------------------------------

    template<class Transfer>
    void FillTable(TransferCallbackTable& table)
    {
        // The tables may be filled again, so the old rows go first; otherwise each class would get
        // a second row.
        table.entries.clear();
        auto core = [](const char* name) { return managed::GetCoreClass("System", name); };
        managed::Image* module = managed::ImageFromName("VeltoEngine.CoreModule.dll");
        // When the engine's core module is not loaded this gives null for each name, and push then
        // leaves the rows out, so only the System types remain.
        auto engine = [module](const char* name) { return module != nullptr ? managed::ClassFromName(module, "VeltoEngine", name) : nullptr; };
        auto push = [&table](managed::Class* klass, SerializationCommandCallback value, SerializationCommandCallback array,
                             SerializationCommandCallback fixedBuffer, uint32_t flags)
        {
            if (klass != nullptr)
                table.Push(TransferCallbackEntry{klass, value, array, fixedBuffer, flags, false});
        };
        auto plain = [&push](managed::Class* klass, SerializationCommandCallback value, SerializationCommandCallback array)
        { push(klass, value, array, nullptr, 0); };
        // The template arguments must match the managed type's size and the table's align rule: no
        // align for 4 and 8 bytes, an align for 1 and 2. Only the numeric, Boolean and Char rows
        // have a fixed-buffer callback.
        push(core("Int32"), &ScalarValue<Transfer, int32_t, false>, &ScalarArray<Transfer, int32_t>, &ScalarFixedBuffer<Transfer, int32_t>, 0);
        push(core("Boolean"), &ScalarValue<Transfer, uint8_t, true>, &ScalarArray<Transfer, uint8_t>, &ScalarFixedBuffer<Transfer, uint8_t>, 0x100);
        push(core("Single"), &ScalarValue<Transfer, float, false>, &ScalarArray<Transfer, float>, &ScalarFixedBuffer<Transfer, float>, 0);
        plain(core("String"), &StringValue<Transfer>, &StringArray<Transfer>);
        // The 12 is three floats of 4 bytes. When a row's element count changes, this byte count
        // has to change with it, here and in the rows below.
        plain(engine("Vector3"), &InPlaceValue<Transfer, &MoveScalars<Transfer, float, 3>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, float, 3>, 12>);
        plain(engine("Vector3Int"), &InPlaceValue<Transfer, &MoveScalars<Transfer, int32_t, 3>>,
              &InPlaceArray<Transfer, &MoveScalars<Transfer, int32_t, 3>, 12>);
        plain(engine("Vector2"), &InPlaceValue<Transfer, &MoveScalars<Transfer, float, 2>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, float, 2>, 8>);
        plain(engine("Vector2Int"), &InPlaceValue<Transfer, &MoveScalars<Transfer, int32_t, 2>>,
              &InPlaceArray<Transfer, &MoveScalars<Transfer, int32_t, 2>, 8>);
        plain(engine("Quaternion"), &InPlaceValue<Transfer, &MoveScalars<Transfer, float, 4>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, float, 4>, 16>);
        plain(engine("Color"), &InPlaceValue<Transfer, &MoveScalars<Transfer, float, 4>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, float, 4>, 16>);
        plain(engine("Bounds"), &InPlaceValue<Transfer, &MoveScalars<Transfer, float, 6>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, float, 6>, 24>);
        plain(engine("BoundsInt"), &InPlaceValue<Transfer, &MoveScalars<Transfer, int32_t, 6>>,
              &InPlaceArray<Transfer, &MoveScalars<Transfer, int32_t, 6>, 24>);
        push(core("Byte"), &ScalarValue<Transfer, uint8_t, true>, &ScalarArray<Transfer, uint8_t>, &ScalarFixedBuffer<Transfer, uint8_t>, 0);
        push(core("Int16"), &ScalarValue<Transfer, int16_t, true>, &ScalarArray<Transfer, int16_t>, &ScalarFixedBuffer<Transfer, int16_t>, 0);
        push(core("Int64"), &ScalarValue<Transfer, int64_t, false>, &ScalarArray<Transfer, int64_t>, &ScalarFixedBuffer<Transfer, int64_t>, 0);
        // A managed character is one 16-bit UTF-16 unit, so it moves as uint16_t and differs from
        // the UInt16 row only in its meta flags.
        push(core("Char"), &ScalarValue<Transfer, uint16_t, true>, &ScalarArray<Transfer, uint16_t>, &ScalarFixedBuffer<Transfer, uint16_t>, 0x2000000);
        plain(engine("Vector4"), &InPlaceValue<Transfer, &MoveScalars<Transfer, float, 4>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, float, 4>, 16>);
        plain(engine("Rect"), &InPlaceValue<Transfer, &MoveScalars<Transfer, float, 4>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, float, 4>, 16>);
        plain(engine("RectInt"), &InPlaceValue<Transfer, &MoveScalars<Transfer, int32_t, 4>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, int32_t, 4>, 16>);
        plain(engine("Matrix4x4"), &InPlaceValue<Transfer, &MoveMatrix<Transfer>>, &InPlaceArray<Transfer, &MoveMatrix<Transfer>, 64>);
        plain(engine("Color32"), &InPlaceValue<Transfer, &MoveColor32<Transfer>>, &InPlaceArray<Transfer, &MoveColor32<Transfer>, 4>);
        plain(engine("LayerMask"), &InPlaceValue<Transfer, &MoveScalars<Transfer, uint32_t, 1>>, &InPlaceArray<Transfer, &MoveScalars<Transfer, uint32_t, 1>, 4>);
        plain(engine("PropertyName"), &InPlaceValue<Transfer, &MoveAlignedInt<Transfer>>, &InPlaceArray<Transfer, &MoveAlignedInt<Transfer>, 4>);
        plain(engine("AnimationCurve"), &WrapperValue<Transfer, AnimationCurve>, &WrapperArray<Transfer, AnimationCurve>);
        plain(engine("Gradient"), &WrapperValue<Transfer, Gradient>, &WrapperArray<Transfer, Gradient>);
        plain(engine("RectOffset"), &WrapperValue<Transfer, RectOffsetValue>, &WrapperArray<Transfer, RectOffsetValue>);
        push(core("SByte"), &ScalarValue<Transfer, int8_t, true>, &ScalarArray<Transfer, int8_t>, &ScalarFixedBuffer<Transfer, int8_t>, 0);
        push(core("UInt16"), &ScalarValue<Transfer, uint16_t, true>, &ScalarArray<Transfer, uint16_t>, &ScalarFixedBuffer<Transfer, uint16_t>, 0);
        push(core("UInt32"), &ScalarValue<Transfer, uint32_t, false>, &ScalarArray<Transfer, uint32_t>, &ScalarFixedBuffer<Transfer, uint32_t>, 0);
        push(core("UInt64"), &ScalarValue<Transfer, uint64_t, false>, &ScalarArray<Transfer, uint64_t>, &ScalarFixedBuffer<Transfer, uint64_t>, 0);
        push(core("Double"), &ScalarValue<Transfer, double, false>, &ScalarArray<Transfer, double>, &ScalarFixedBuffer<Transfer, double>, 0);
        // The template knows only writing and reading, so the row of a swapped read is requested
        // under the plain read kind.
        FillGUIStyleRow(table, kWriting<Transfer> ? kScriptTransferStreamWrite : kScriptTransferStreamRead);
        table.serializationCallbackCommand = &SerializationCallback<Transfer>;
        table.arrayCommand = nullptr;
        // This command touches no stream data itself, so one untemplated function serves every
        // table, the remapping one included.
        table.nestedClassCommand = &NestedClassCommand;
        table.nestedClassArrayElementCommand = &NestedClassArray<Transfer>;
        // The only entry made here with mayHoldReferences set; the rows pushed above all have it
        // false.
        table.engineObjectEntry = TransferCallbackEntry{engine("Object"), &ReferenceValue<Transfer>, &ReferenceArray<Transfer>, nullptr, 0, true};
    }
}

namespace remapfields
{
    using streamedfields::FieldReference;
    using streamedfields::InstanceIDOfReference;
    using streamedfields::ReferenceForInstanceID;

    PPtrRemapTransfer& Remapper(CommandExecutionContext& context) { return *static_cast<PPtrRemapTransfer*>(context.transfer); }

    // Passes one reference through the functor; the result replaces its id only when the pass writes
    // back. The slot then holds the object of the id (null for an object that is gone).
    void RemapSlot(PPtrRemapTransfer& transfer, managed::Object*& slot, managed::Class* klass, uint32_t options)
    {
        GenerateIDFunctor* functor = transfer.GetGenerateIDFunctor();
        if (functor == nullptr)
            return;
        int32_t instanceID = InstanceIDOfReference(slot);
        // The functor is called even when the pass does not write back, so a pass that only wants
        // to see the references gets each id along with the meta flags in force.
        const int32_t remapped = (*functor)(instanceID, transfer.GetCurrentMetaFlags());
        if (transfer.IsWriteBack())
            instanceID = remapped;
        // The slot is looked up anew either way. If id 10 is remapped to 25, a pass that writes
        // back looks up 25 and any other pass looks up 10 again.
        slot = ReferenceForInstanceID(instanceID, klass, options);
    }

    void ReferenceValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        if (context.target.data == nullptr)
            return;
        PPtrRemapTransfer& transfer = Remapper(context);
        // The push and the pop test the same value, which keeps the transfer's flag stack
        // balanced. Zero flags are not pushed, so the flags already in force stay visible to the
        // functor.
        if (field.metaFlags != 0)
            transfer.PushMetaFlag(field.metaFlags);
        RemapSlot(transfer, FieldReference(field, context), field.klass, context.transferFlags);
        if (field.metaFlags != 0)
            transfer.PopMetaFlag();
    }

    void ReferenceArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        if (context.target.data == nullptr)
            return;
        PPtrRemapTransfer& transfer = Remapper(context);
        streamedfields::ArrayAccess access{&field, &context};
        access.InitOrEmpty();
        // The flags are pushed once around the whole loop, so the functor sees them for each
        // element.
        if (field.metaFlags != 0)
            transfer.PushMetaFlag(field.metaFlags);
        for (int32_t i = 0; i < access.length; ++i)
        {
            // The element is remapped in a local variable and put back through the runtime's
            // setter, so an existing array changes in place, before Store is reached.
            managed::Object* element = managed::ArrayGetRef(access.array, size_t(i));
            RemapSlot(transfer, element, field.elementClass, context.transferFlags);
            managed::ArraySetRef(access.array, size_t(i), element);
        }
        if (field.metaFlags != 0)
            transfer.PopMetaFlag();
        // For a field that had no array, this is what makes the new empty one visible; without
        // writing back it is dropped and the field keeps its null.
        if (transfer.IsWriteBack())
            access.Store();
    }

    void NestedClassArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        const SerializationCommand* first = context.iterator->current;
        // Done before the null check, so that the outer loop does not run the element commands
        // when there is no object to work on.
        context.iterator->current += field.nestedCommandCount;
        if (context.target.data == nullptr)
            return;
        streamedfields::ArrayAccess access{&field, &context};
        access.InitOrEmpty();
        for (int32_t i = 0; i < access.length; ++i)
        {
            const TransferTarget target = access.ElementTarget(size_t(i), true);
            streamedfields::RunRange(first, field.nestedCommandCount, context, target);
        }
        if (Remapper(context).IsWriteBack())
            access.Store();
    }

    // "Before" unless the option stops it; "after" only when the pass writes back.
    void SerializationCallback(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        if (context.target.data == nullptr || !context.target.isObject)
            return;
        // The two branches test different things: a "before" command looks only at the skip
        // option, any other command only at whether the pass writes back. A pass that merely
        // visits references thus runs "before" callbacks but no "after" ones.
        if (field.before ? (context.transferFlags & kTransferSkipSerializationCallbacks) != 0 : !Remapper(context).IsWriteBack())
            return;
        managed::Object* exception = nullptr;
        managed::RuntimeInvoke(field.callbackMethod, context.target.data, nullptr, &exception);
        if (exception != nullptr)
            LogScriptingException(exception, 0, nullptr, false);
    }
}

// FillTable has to come first: it clears the rows and sets all structural commands, so anything
// replaced earlier would be lost. The rows it leaves cast the transfer to a StreamWriteTransfer
// and must not be run with a remapping transfer.
void FillPPtrRemapCallbackTable(TransferCallbackTable& table)
{
    // The value rows hold no references, so the references-only lists never call their callbacks.
    streamedfields::FillTable<StreamWriteTransfer>(table);
    // Fixed buffers hold numbers only: the remapping lists get no command for them.
    for (TransferCallbackEntry& entry : table.entries)
        entry.fixedBuffer = nullptr;
    table.serializationCallbackCommand = &remapfields::SerializationCallback;
    table.nestedClassCommand = &streamedfields::NestedClassCommand;
    table.nestedClassArrayElementCommand = &remapfields::NestedClassArray;
    FillGUIStyleRow(table, kScriptTransferPPtrRemap);
    // Only the two callbacks are replaced; the class and the mayHoldReferences mark set by
    // FillTable stay in force.
    table.engineObjectEntry.value = &remapfields::ReferenceValue;
    table.engineObjectEntry.array = &remapfields::ReferenceArray;
}

void FillStreamWriteCallbackTable(TransferCallbackTable& table) { streamedfields::FillTable<StreamWriteTransfer>(table); }
void FillStreamReadCallbackTable(TransferCallbackTable& table) { streamedfields::FillTable<StreamReadTransfer>(table); }
