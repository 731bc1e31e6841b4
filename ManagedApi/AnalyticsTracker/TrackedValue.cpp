/*
 * Reads a value named by a member path, or kept as fixed text, and turns it into the trimmed
 * string that the tracker sends as a parameter. TrackedField_GetValue walks the path from an
 * engine object, asking TrackedFindGetter and then TrackedFindField at every step. TrackedValue
 * picks between that result and its own text, and TrackedValue_IsValid tells whether there is
 * something to send. Nothing is cached between calls, so validity and text are separate reads of
 * the member. DeclareTrackedValueClasses registers the types with the managed runtime.
 */
#include "ManagedApi/AnalyticsTracker/TrackedValue.h"

#include <string>

#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Analytics
{
    namespace
    {
        // The text must not be null; both callers test for null or empty first.
        std::string TrackedUtf8(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            // Copied before the runtime's buffer is freed, so the result owns its characters.
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }

        bool TrackedIsNullOrEmpty(managed::String* text) { return text == nullptr || managed::StringGetLength(text) == 0; }

        // System.Char.IsWhiteSpace.
        bool TrackedIsWhiteSpace(char16_t c)
        {
            return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
                   c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
        }
    }

    // The public parameterless instance getter "get_<name>" of the class or a base.
    managed::Method* TrackedFindGetter(managed::Class* klass, const std::string& name)
    {
        // The property name is matched through its accessor, so "score" looks for "get_score".
        const std::string getter = "get_" + name;
        // The walk starts at the class itself, so a getter declared in a derived class wins over
        // one of the same name in a base.
        for (managed::Class* current = klass; current != nullptr; current = managed::ClassGetParent(current))
            for (int i = 0, count = managed::ClassGetMethodCount(current); i < count; ++i)
            {
                managed::Method* method = managed::ClassGetMethod(current, i);
                // The parameter count rules out indexers, whose getters take arguments; GetValue
                // invokes the getter with none. Static getters are passed over as well, though
                // TrackedFindField accepts static fields.
                if (getter == managed::MethodGetName(method) && managed::MethodGetParamCount(method) == 0 && managed::MethodIsInstance(method) &&
                    (managed::MethodGetFlags(method) & managed::kMethodAccessMask) == managed::kMethodPublic)
                    return method;
            }
        return nullptr;
    }

    // The public field of that name of the class or a base.
    managed::Field* TrackedFindField(managed::Class* klass, const std::string& name)
    {
        for (managed::Class* current = klass; current != nullptr; current = managed::ClassGetParent(current))
            for (int i = 0, count = managed::ClassGetFieldCount(current); i < count; ++i)
            {
                managed::Field* field = managed::ClassGetField(current, i);
                // Literal fields are skipped because a constant lives in metadata and has no
                // storage that TrackedReadField could take an address of.
                if (name == managed::FieldGetName(field) && (managed::FieldGetFlags(field) & managed::kFieldAccessMask) == managed::kFieldPublic &&
                    (managed::FieldGetFlags(field) & managed::kFieldLiteral) == 0)
                    return field;
            }
        return nullptr;
    }

    // The field's value as an object: a value type boxed, a reference as it is.
    managed::Object* TrackedReadField(managed::Object* owner, managed::Field* field)
    {
        // A static field lies outside the object, so its address comes from the runtime and the
        // owner is not used. For an instance field the offset is counted from the start of the
        // object, which is why a value type owner is passed here boxed and not as its unboxed
        // data.
        const bool isStatic = (managed::FieldGetFlags(field) & managed::kFieldStatic) != 0;
        void* address = isStatic ? managed::FieldGetStaticAddress(field) : reinterpret_cast<char*>(owner) + managed::FieldGetOffset(field);
        managed::Class* type = managed::ClassFromType(managed::FieldGetType(field));
        // The address points at the raw bytes of a value type, so they have to be boxed before
        // they can be handled as an object.
        if (type != nullptr && managed::ClassIsValueType(type))
            return managed::ValueBox(type, address);
        // For a reference the slot holds the pointer itself, which may be null.
        return *static_cast<managed::Object**>(address);
    }

    // Narrows the range [begin, end) from both sides. For "  ab " of length 5, begin stops at 2
    // and end at 4, and a new string of 2 characters is made. A text of white space alone ends
    // with begin equal to end and gives a string of length 0, not null.
    managed::String* TrackedTrim(managed::String* text)
    {
        if (text == nullptr)
            return nullptr;
        const char16_t* chars = managed::StringGetChars(text);
        int32_t begin = 0;
        int32_t end = managed::StringGetLength(text);
        while (begin < end && TrackedIsWhiteSpace(chars[begin]))
            ++begin;
        while (end > begin && TrackedIsWhiteSpace(chars[end - 1]))
            --end;
        // Nothing was cut, which includes the empty text, so the same string object is returned
        // without an allocation.
        if (begin == 0 && end == managed::StringGetLength(text))
            return text;
        return managed::StringNewUtf16(chars + begin, end - begin);
    }

    managed::Class* TrackerSerializeFieldClass()
    {
        return managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "SerializeField");
    }

    // The null test comes first because there is no object to ask for its text.
    managed::String* TrackedValueText(managed::Object* value) { return value == nullptr ? nullptr : managed::ObjectToString(value); }

    // ---- TrackedField ----
    void TrackedField_ctor(TrackedField* self, managed::Array* types)
    {
        // The field is left untouched here, so a null list and an empty one have the same effect.
        if (types == nullptr || managed::ArrayGetLength(types) == 0)
            return;
        const size_t count = managed::ArrayGetLength(types);
        managed::Array* names = managed::ArrayNew(managed::GetCoreClass("System", "String"), count);
        for (size_t i = 0; i < count; ++i)
        {
            // A null element raises. The array is stored in the object after the loop, so a
            // failure part way leaves no half-filled list behind.
            managed::Class* klass = managed::ClassFromSystemType(managed::ArrayGetRef(types, i));
            if (klass == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            char* fullName = managed::ClassGetFullName(klass);
            managed::ArraySetRef(names, i, managed::StringNew(fullName));
            managed::FreeText(fullName);
        }
        self->m_ValidTypeNames = names;
    }

    VeltoEngine::Object* TrackedField_get_target(TrackedField* self) { return self->m_Target; }
    void TrackedField_set_target(TrackedField* self, VeltoEngine::Object* target) { self->m_Target = target; }

    managed::Object* TrackedField_GetValue(TrackedField* self)
    {
        // The engine's equality operator is used in place of a pointer test because a destroyed
        // engine object can still have a managed object that is not null.
        if (Object_op_Equality(self->m_Target, nullptr) || TrackedIsNullOrEmpty(self->m_Path))
            return nullptr;
        managed::Object* current = self->m_Target;
        // Each turn of the loop cuts one segment and replaces current with the value it names. For
        // "stats.score" the first dot is at 5, so "stats" is read from the target; start becomes
        // 6, no further dot is found, and the value of "score" is returned.
        const std::string path = TrackedUtf8(self->m_Path);
        size_t start = 0;
        for (;;)
        {
            const size_t dot = path.find('.', start);
            const std::string segment = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            // A null in the middle of the path raises, since there is nothing to read the next
            // segment from. A null from the last segment is returned as the result, so callers
            // have to expect both outcomes.
            if (current == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            // The class is taken from the object at hand, not from the declared type of the member
            // that produced it, so members of a derived class are found too.
            managed::Class* klass = managed::ObjectGetClass(current);
            // Success needs its own flag because a getter may return null without raising, and
            // that null must not send the search on to a field.
            bool read = false;
            if (managed::Method* getter = TrackedFindGetter(klass, segment))
            {
                // A getter that raises counts as no getter: the field of that name is read instead.
                managed::Object* exception = nullptr;
                // Instance methods of a value type run on the data inside the box; those of a
                // reference type run on the object itself.
                void* target = managed::ClassIsValueType(klass) ? managed::ObjectUnbox(current) : static_cast<void*>(current);
                managed::Object* value = managed::RuntimeInvoke(getter, target, nullptr, &exception);
                if (exception == nullptr)
                {
                    current = value;
                    read = true;
                }
            }
            if (!read)
            {
                managed::Field* field = TrackedFindField(klass, segment);
                if (field == nullptr)
                    managed::RaiseNullReference("Object reference not set to an instance of an object.");
                // Receives the boxed object even for a value type, because the field offset is
                // applied to the object's start.
                current = TrackedReadField(current, field);
            }
            if (dot == std::string::npos)
                return current;
            start = dot + 1;
        }
    }

    // ---- TrackedValue ----
    void TrackedValue_ctor(TrackedValue* self)
    {
        self->m_Customizable = true;
        // The enumeration starts at 1, so a zero source is neither kind: IsValid would return
        // false for it. The constructor therefore has to set this.
        self->m_ValueSource = int32_t(ValueSource::FixedText);
        self->m_Value = managed::StringEmpty();
    }

    managed::String* TrackedValue_get_valueType(TrackedValue* self) { return self->m_ValueType; }
    void TrackedValue_set_valueType(TrackedValue* self, managed::String* typeName) { self->m_ValueType = typeName; }
    TrackedField* TrackedValue_get_target(TrackedValue* self) { return self->m_Target; }

    managed::String* TrackedValue_get_valueText(TrackedValue* self)
    {
        // A tracked source without a field object falls through to the fixed text here, while
        // TrackedValue_IsValid reports the same state as invalid. Callers that want to leave such
        // values out must ask IsValid first.
        if (self->m_ValueSource == int32_t(ValueSource::TrackedMember) && self->m_Target != nullptr)
            return TrackedTrim(TrackedValueText(TrackedField_GetValue(self->m_Target)));
        return TrackedTrim(self->m_Value);
    }

    namespace
    {
        // The type a value type name stands for: among the package's own types first, then among
        // every loaded type; null when nothing matches.
        managed::Class* TrackedResolveType(managed::String* typeName)
        {
            if (TrackedIsNullOrEmpty(typeName))
                return nullptr;
            const std::string name = TrackedUtf8(typeName);
            // An assembly-qualified name has the form "Type, Assembly", so this looks in the
            // package's own assembly and avoids the full scan below.
            if (managed::Class* own = managed::ClassFromAssemblyQualifiedName((name + ", " + kAnalyticsTrackerAssemblyName).c_str()))
                return own;
            // Walks the classes of every image and builds a full name for each, and the first
            // match wins. The result is not kept, so the cost returns with each call; IsValid gets
            // here just for a null or empty fixed text.
            for (managed::Image* image : managed::AllImages())
                for (int i = 0, count = managed::ImageGetClassCount(image); i < count; ++i)
                {
                    managed::Class* klass = managed::ImageGetClass(image, i);
                    char* fullName = managed::ClassGetFullName(klass);
                    const bool match = name == fullName;
                    // Released before the match is acted on, so the early return does not leak the
                    // name.
                    managed::FreeText(fullName);
                    if (match)
                        return klass;
                }
            return nullptr;
        }
    }

    // May run the tracked member's getters and may raise, as GetValue does for a segment it cannot
    // find; a false result covers a null value, not a broken path.
    bool TrackedValue_IsValid(TrackedValue* self)
    {
        switch (ValueSource(self->m_ValueSource))
        {
            case ValueSource::TrackedMember:
                // The value is tested, not its text: a member holding an empty string is valid.
                return self->m_Target != nullptr && TrackedField_GetValue(self->m_Target) != nullptr;
            case ValueSource::FixedText:
            {
                // The text is tested untrimmed, so one made of spaces counts as a value although
                // get_valueText returns it as an empty string.
                if (!TrackedIsNullOrEmpty(self->m_Value))
                    return true;
                // An empty text is a value of any type but text; a type that cannot be found is no
                // type an empty text could stand for.
                managed::Class* type = TrackedResolveType(self->m_ValueType);
                // With an empty text, a type name of "System.Int32" gives true, while
                // "System.String" or a missing type name gives false.
                return type != nullptr && type != managed::GetCoreClass("System", "String");
            }
        }
        return false;
    }

    // The two classes and the enumeration are declared before any member, since the members refer
    // to them: m_ValueSource needs the enumeration's class, and TrackedValue holds a TrackedField.
    void DeclareTrackedValueClasses(managed::Image* image)
    {
        using namespace managed;
        Class* serializeField = TrackerSerializeFieldClass();
        Class* string = GetCoreClass("System", "String");
        const uint32_t serializable = kClassPublic | kClassSerializable;
        auto field = DeclareClass<TrackedField>(image, kAnalyticsTrackerNamespace, "TrackedField", nullptr, serializable);
        auto value = DeclareClass<TrackedValue>(image, kAnalyticsTrackerNamespace, "TrackedValue", nullptr, serializable);
        auto source = DeclareEnum<ValueSource>(image, kAnalyticsTrackerNamespace, "ValueSource");
        source.Constant("FixedText", ValueSource::FixedText, source.Get());
        source.Constant("TrackedMember", ValueSource::TrackedMember, source.Get());

        field.Field("m_Target", &TrackedField::m_Target, kFieldPrivate).Attribute(serializeField);
        field.Field("m_Path", &TrackedField::m_Path, kFieldPrivate).Attribute(serializeField);
        // The C++ member is a plain array pointer that does not tell its element type, so string[]
        // is spelled out. The constructor's Type[] parameter below is given for the same reason.
        field.FieldOf("m_ValidTypeNames", &TrackedField::m_ValidTypeNames, ArrayOf(string), kFieldPrivate).Attribute(serializeField);
        field.Field("m_Type", &TrackedField::m_Type, kFieldPrivate).Attribute(serializeField);
        field.Field("m_EnumType", &TrackedField::m_EnumType, kFieldPrivate).Attribute(serializeField);
        field.InstanceMethod<&TrackedField_ctor>(".ctor").Param(0, ArrayOf(GetCoreClass("System", "Type")), "types");
        field.InstanceMethod<&TrackedField_get_target>("get_target");
        field.InstanceMethod<&TrackedField_set_target>("set_target");
        field.InstanceMethod<&TrackedField_GetValue>("GetValue");

        value.Field("m_EditingCustomValue", &TrackedValue::m_EditingCustomValue, kFieldPrivate).Attribute(serializeField);
        value.Field("m_PopupIndex", &TrackedValue::m_PopupIndex, kFieldPrivate).Attribute(serializeField);
        value.Field("m_CustomValue", &TrackedValue::m_CustomValue, kFieldPrivate).Attribute(serializeField);
        value.Field("m_FixedType", &TrackedValue::m_FixedType, kFieldPrivate).Attribute(serializeField);
        value.Field("m_EnumType", &TrackedValue::m_EnumType, kFieldPrivate).Attribute(serializeField);
        value.Field("m_Customizable", &TrackedValue::m_Customizable, kFieldPrivate).Attribute(serializeField);
        // Stored as int32_t in C++ but declared with the enumeration's type, so managed code sees
        // a ValueSource.
        value.FieldOf("m_ValueSource", &TrackedValue::m_ValueSource, TypeRef{source.Get()}, kFieldPrivate).Attribute(serializeField);
        value.Field("m_ValueType", &TrackedValue::m_ValueType, kFieldPrivate).Attribute(serializeField);
        value.Field("m_Value", &TrackedValue::m_Value, kFieldPrivate).Attribute(serializeField);
        value.Field("m_Target", &TrackedValue::m_Target, kFieldPrivate).Attribute(serializeField);
        value.InstanceMethod<&TrackedValue_ctor>(".ctor");
        value.InstanceMethod<&TrackedValue_get_valueType>("get_valueType");
        value.InstanceMethod<&TrackedValue_set_valueType>("set_valueType");
        value.InstanceMethod<&TrackedValue_get_target>("get_target");
        value.InstanceMethod<&TrackedValue_get_valueText>("get_valueText");
        value.InstanceMethod<&TrackedValue_IsValid>("IsValid");
    }
}
