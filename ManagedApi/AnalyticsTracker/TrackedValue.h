#pragma once
// How the tracker package names a value and reads it from the running game: TrackedField (a member
// path on an engine object, read through public getters "get_<name>" and fields) and TrackedValue
// (a fixed text or a tracked member, with the platform type it has). The payload's parameters and
// the trigger's rules hold them.
#include <cstdint>
#include <string>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::Analytics
{
    // A member of some engine object; every field is serialized component data.
    class TrackedField : public managed::Object
    {
    public:
        VeltoEngine::Object* m_Target;
        managed::String* m_Path;           // member names separated by "."
        managed::Array* m_ValidTypeNames;  // string[]: editor filter, full type names
        managed::String* m_Type;           // editor data
        managed::String* m_EnumType;       // editor data
    };

    // TrackedValue.m_ValueSource.
    enum class ValueSource : int32_t
    {
        FixedText = 1,
        TrackedMember = 2,
    };

    class TrackedValue : public managed::Object
    {
    public:
        // Editor state.
        bool m_EditingCustomValue;
        int32_t m_PopupIndex;
        managed::String* m_CustomValue;
        bool m_FixedType;
        managed::String* m_EnumType;
        bool m_Customizable;  // true by default
        // What the value is.
        int32_t m_ValueSource;       // ValueSource, FixedText by default
        managed::String* m_ValueType;  // full name of the platform type of the value
        managed::String* m_Value;      // the fixed text, empty by default
        TrackedField* m_Target;        // the tracked member
    };

    // new TrackedField(Type[] types): the valid type names are the types' full names when the list
    // is not empty (null or empty: none).
    void TrackedField_ctor(TrackedField* self, managed::Array* types);
    VeltoEngine::Object* TrackedField_get_target(TrackedField* self);
    void TrackedField_set_target(TrackedField* self, VeltoEngine::Object* target);
    // The member's value, or null for a missing (or destroyed) target or an empty path. Each
    // segment reads the public parameterless getter of that name when the current value's class has
    // one and it runs without an exception, else the public field of that name; a segment that is
    // neither raises NullReferenceException.
    managed::Object* TrackedField_GetValue(TrackedField* self);

    // new TrackedValue(): customizable, a fixed text source with an empty text.
    void TrackedValue_ctor(TrackedValue* self);
    managed::String* TrackedValue_get_valueType(TrackedValue* self);
    void TrackedValue_set_valueType(TrackedValue* self, managed::String* typeName);
    TrackedField* TrackedValue_get_target(TrackedValue* self);
    // The tracked member's text form (null for a null value) or the fixed text, trimmed; null when
    // the fixed text is null.
    managed::String* TrackedValue_get_valueText(TrackedValue* self);
    // A tracked member that reads a value; a fixed text that is not empty, or an empty one whose type
    // resolves to a type other than System.String.
    bool TrackedValue_IsValid(TrackedValue* self);

    // The text form of a value as parameters carry it (invariant culture); null stays null.
    managed::String* TrackedValueText(managed::Object* value);
    // Member reading shared by the package's value classes: the public parameterless instance
    // getter "get_<name>" of the class or a base, the public field of that name of the class or a
    // base (null when missing), and a field's value as an object (a value type boxed).
    managed::Method* TrackedFindGetter(managed::Class* klass, const std::string& name);
    managed::Field* TrackedFindField(managed::Class* klass, const std::string& name);
    managed::Object* TrackedReadField(managed::Object* owner, managed::Field* field);

    // VeltoEngine.SerializeField of the core module, for the package's serialized private fields.
    managed::Class* TrackerSerializeFieldClass();
    // The text without leading and trailing white space; null stays null.
    managed::String* TrackedTrim(managed::String* text);
}
