#pragma once
// What the kinds' callbacks share: field slots, new default objects, the reference lookup with its
// class check, running a range of commands and the array behind an array or list field.
#include <cstdint>
#include <type_traits>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"

struct GUIStyleData;
class StreamWriteTransfer;
class TypeTreeReadTransfer;

// The native value behind a managed RectOffset: left, right, top, bottom.
struct RectOffsetValue
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

namespace streamedfields
{
    // Whether a streamed callback's transfer (StreamWriteTransfer or StreamReadTransfer) writes.
    template<class T>
    constexpr bool kWriting = std::is_same_v<T, StreamWriteTransfer>;

    void* FieldAddress(const ScriptFieldDescription& field, const CommandExecutionContext& context);
    managed::Object*& FieldReference(const ScriptFieldDescription& field, const CommandExecutionContext& context);
    // A new object with its default constructor run (an exception is logged, the object used anyway).
    managed::Object* NewConstructed(managed::Class* klass);
    // The managed object of an engine object's id (option bit 0x800000: the loading thread's lookup).
    managed::Object* InstanceIDToScriptingObject(int32_t instanceID, uint32_t options);
    // The same, null when the object is not of the field's class.
    managed::Object* ReferenceForInstanceID(int32_t instanceID, managed::Class* fieldClass, uint32_t options);
    int32_t InstanceIDOfReference(managed::Object* wrapper);
    void RunRange(const SerializationCommand* first, uint32_t count, CommandExecutionContext& outer, const TransferTarget& target);
    // Where a nested-class field's commands run: a struct field in place, inside the containing
    // object or struct; a class field as its object, a null slot getting a new object that is
    // stored into the field when `store` is set (else made for this pass only).
    TransferTarget NestedClassTarget(const ScriptFieldDescription& field, const CommandExecutionContext& context, bool store);
    // The nested-class command: its target (the object created and stored when null), then its
    // commands.
    void NestedClassCommand(const ScriptFieldDescription& field, CommandExecutionContext& context);

    // The managed classes that own a native value (curves, gradients, rect offsets, styles) hold a
    // pointer to it in their first field, right after the object header.
    template<class Native>
    Native* NativeValueOf(managed::Object* wrapper)
    {
        return wrapper != nullptr ? *reinterpret_cast<Native**>(reinterpret_cast<char*>(wrapper) + 16) : nullptr;
    }
    // The wrapper's value copied out; a null wrapper gives the value of a new default object of the
    // class (made for this copy only: the field keeps its null).
    template<class Native>
    void CopyOutOfWrapper(managed::Object* wrapper, managed::Class* klass, Native& value)
    {
        if (wrapper == nullptr)
            wrapper = NewConstructed(klass);
        if (Native* native = NativeValueOf<Native>(wrapper))
            value = *native;
    }
    // The value copied into the slot's wrapper, a new default object being put into a null slot.
    template<class Native>
    void CopyIntoWrapper(managed::Object*& slot, managed::Class* klass, const Native& value)
    {
        if (slot == nullptr)
            slot = NewConstructed(klass);
        if (Native* native = NativeValueOf<Native>(slot))
            *native = value;
    }

    // Styles of the GUI module (nothing happens while the module is not there). The serialized
    // members of a managed style; a null style gives a new style's (made for this copy only).
    void StyleOf(managed::Object* style, managed::Class* klass, GUIStyleData& data);
    // The members copied into the slot's style, a new style being put into a null slot.
    void AssignStyle(managed::Object*& slot, managed::Class* klass, const GUIStyleData& data);
    // The style's own parameterless fix-up after a read, when its class (or a base) has one.
    void CallStyleAfterDeserialize(managed::Object* style);
    // The fix-up of every element of the field's array, after all were assigned.
    void CallStyleArrayAfterDeserialize(const ScriptFieldDescription& field, CommandExecutionContext& context);

    // The streamed write or read (StreamWriteTransfer, StreamReadTransfer) of an array field: the
    // count, then `element` on each element's slot, then the alignment (twice with `doubleAlign`). A
    // read refuses a count the data cannot hold at `minimumElementBytes` each, leaving the field as
    // it was; else it puts the array read into the field and then runs `afterRead`, when given.
    template<class Transfer>
    void ArrayElements(const ScriptFieldDescription& field, CommandExecutionContext& context, void (*element)(Transfer&, void*, managed::Class*),
                       size_t minimumElementBytes, bool doubleAlign, SerializationCommandCallback afterRead = nullptr);

    // The array behind an array field or a List's items, and putting a (new) one back.
    struct ArrayAccess
    {
        const ScriptFieldDescription* field = nullptr;
        const CommandExecutionContext* context = nullptr;
        managed::Object* list = nullptr;

        managed::Array* array = nullptr;
        int32_t length = -1;

        void Init(bool create)
        {
            managed::Object*& slot = FieldReference(*field, *context);
            if (field->isList)
            {
                list = slot;
                if (list == nullptr && create)
                    list = NewConstructed(field->klass);
                if (list != nullptr)
                {
                    array = *reinterpret_cast<managed::Array**>(reinterpret_cast<char*>(list) + 16);
                    length = array != nullptr ? *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + 24) : -1;
                }
            }
            else
            {
                array = reinterpret_cast<managed::Array*>(slot);
                length = array != nullptr ? int32_t(managed::ArrayGetLength(array)) : -1;
            }
        }
        // A remapping pass: a field holding no array (or a missing list) is walked as a new empty
        // one, which Store puts into the field when the pass writes back.
        void InitOrEmpty()
        {
            Init(true);
            if (length < 0)
            {
                array = managed::ArrayNew(field->elementClass, 0);
                length = 0;
            }
        }
        // A read: the same array when the length matches, else a new one.
        void Resize(int32_t count)
        {
            if (array != nullptr && length == count && (!field->isList || managed::ArrayGetLength(array) >= size_t(count)))
                return;
            if (array != nullptr && field->isList && managed::ArrayGetLength(array) == size_t(count))
            {
                length = count;
                return;
            }
            array = managed::ArrayNew(field->elementClass, size_t(count));
            length = count;
        }
        void Store()
        {
            managed::Object*& slot = FieldReference(*field, *context);
            if (field->isList)
            {
                if (list == nullptr)
                    return;
                *reinterpret_cast<managed::Array**>(reinterpret_cast<char*>(list) + 16) = array;
                *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + 24) = length;
                slot = list;
            }
            else
                slot = reinterpret_cast<managed::Object*>(array);
        }
        void* Element(size_t index) const { return managed::ArrayElementAddress(array, size_t(field->elementSize), index); }
        // Where the commands of a nested-class array run for one element: a struct element in place;
        // a class element as its object, made and stored when the slot is null and `create` is set
        // (else left null).
        TransferTarget ElementTarget(size_t index, bool create) const;
    };

}

namespace safereadfields
{
    // Opens a stored array field (its node, then the array) for a safe read; the count, checked
    // against the data, or -1 when it is not stored (nothing is left open then). EndArray closes both.
    int32_t BeginArray(TypeTreeReadTransfer& transfer, const char* name, const char* typeName);
    void EndArray(TypeTreeReadTransfer& transfer);
}
