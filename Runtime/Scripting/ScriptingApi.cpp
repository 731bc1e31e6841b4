#include "Runtime/Scripting/ScriptingApi.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/CoreString.h"

using namespace managed;

ScriptingStringPtr ScriptingStringNew(const char* utf8) { return StringNew(utf8); }
ScriptingStringPtr ScriptingStringNewLen(const char* utf8, size_t bytes) { return StringNewLength(utf8, bytes); }
const char16_t* ScriptingStringGetChars(ScriptingStringPtr string) { return StringGetChars(string); }
int32_t ScriptingStringGetLength(ScriptingStringPtr string) { return StringGetLength(string); }

namespace
{
    // UTF-16 to UTF-8; an unpaired surrogate is encoded as it is (three bytes). The output holds at
    // least 3 bytes a unit.
    size_t ScriptingUtf16ToUtf8(const char16_t* units, int32_t length, char* out)
    {
        char* p = out;
        for (int32_t i = 0; i < length; ++i)
        {
            uint32_t c = units[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
                ++i;
            }
            if (c < 0x80)
                *p++ = char(c);
            else if (c < 0x800)
            {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            }
            else
            {
                *p++ = char(0xF0 | (c >> 18));
                *p++ = char(0x80 | ((c >> 12) & 0x3F));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            }
        }
        return size_t(p - out);
    }
}

core::string ScriptingStringToCoreString(ScriptingStringPtr string)
{
    if (string == nullptr)
        return core::string(kMemString);
    const int32_t length = StringGetLength(string);
    constexpr int32_t kStackUnits = 499;
    const size_t capacity = size_t(length) * 4;
    char stackBuffer[kStackUnits * 4 + 1];
    char* buffer = length <= kStackUnits ? stackBuffer : static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, capacity));
    const size_t bytes = ScriptingUtf16ToUtf8(StringGetChars(string), length, buffer);
    core::string result(buffer, bytes, kMemString);
    if (buffer != stackBuffer)
        VELTO_FREE(kMemTempAlloc, buffer);
    return result;
}

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return image != nullptr ? ClassFromName(image, nameSpace, name) : nullptr;
}
const char* ScriptingClassGetName(ScriptingClassPtr klass) { return ClassGetName(klass); }
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass) { return ClassGetNamespace(klass); }
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass) { return ClassGetImage(klass); }
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass) { return ClassGetAssemblyName(klass); }
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass) { return ClassGetParent(klass); }
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass) { return ClassGetDeclaringType(klass); }
bool ScriptingClassIsValueType(ScriptingClassPtr klass) { return ClassIsValueType(klass); }
bool ScriptingClassIsEnum(ScriptingClassPtr klass) { return ClassIsEnum(klass); }
bool ScriptingClassIsAbstract(ScriptingClassPtr klass) { return ClassIsAbstract(klass); }
bool ScriptingClassIsInterface(ScriptingClassPtr klass) { return ClassIsInterface(klass); }
bool ScriptingClassIsGeneric(ScriptingClassPtr klass) { return ClassIsGeneric(klass); }
bool ScriptingClassIsInflated(ScriptingClassPtr klass) { return ClassIsInflated(klass); }
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass) { return ClassGetFlags(klass); }
int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass) { return ClassGetInstanceSize(klass); }
int32_t ScriptingClassArrayElementSize(ScriptingClassPtr klass) { return ClassArrayElementSize(klass); }
ScriptingClassPtr ScriptingClassEnumBaseType(ScriptingClassPtr klass) { return ClassEnumBaseType(klass); }
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other) { return ClassIsSubclassOf(klass, other); }
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other) { return ClassHasParent(klass, other); }
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return ClassHasAttribute(klass, attributeClass);
}
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass) { return ClassGetType(klass); }
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type) { return ClassFromType(type); }
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type) { return TypeGetClassOrElementClass(type); }
ScriptingObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass) { return klass != nullptr ? ClassGetSystemType(klass) : nullptr; }
ScriptingObjectPtr ScriptingClassToSystemType(ScriptingClassPtr klass) { return ClassGetSystemType(klass); }
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType)
{
    return systemType != nullptr ? ClassFromSystemType(systemType) : nullptr;
}
void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& methods)
{
    const int count = ClassGetMethodCount(klass);
    for (int i = 0; i < count; ++i)
        methods.push_back(ClassGetMethod(klass, i));
}
void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& fields)
{
    const int count = ClassGetFieldCount(klass);
    for (int i = 0; i < count; ++i)
        fields.push_back(ClassGetField(klass, i));
}
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& classes)
{
    const int count = ClassGetNestedTypeCount(klass);
    for (int i = 0; i < count; ++i)
        classes.push_back(ClassGetNestedType(klass, i));
}
ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name) { return ClassGetFieldFromName(klass, name); }
ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank) { return ArrayClassOf(elementClass, rank); }
int IndexOfScriptingClass(const std::vector<ScriptingClassPtr>& classes, ScriptingClassPtr klass)
{
    for (size_t i = 0; i < classes.size(); ++i)
        if (classes[i] == klass)
            return int(i);
    return -1;
}

const char* ScriptingMethodGetName(ScriptingMethodPtr method) { return MethodGetName(method); }
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method) { return MethodGetClass(method); }
int ScriptingMethodGetParamCount(ScriptingMethodPtr method) { return MethodGetParamCount(method); }
ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index) { return MethodGetParamType(method, index); }
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method) { return MethodGetReturnType(method); }
bool ScriptingMethodIsInstance(ScriptingMethodPtr method) { return MethodIsInstance(method); }
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return MethodHasAttribute(method, attributeClass);
}

const char* ScriptingFieldGetName(ScriptingFieldPtr field) { return FieldGetName(field); }
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field) { return FieldGetFlags(field); }
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field) { return FieldGetParent(field); }
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field) { return FieldGetOffset(field); }
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field) { return FieldGetType(field); }
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass) { return FieldHasAttribute(field, attributeClass); }

int ScriptingTypeGetType(ScriptingTypePtr type) { return TypeGetTag(type); }
char* ScriptingTypeGetName(ScriptingTypePtr type) { return TypeGetName(type); }
void ScriptingFree(char* text) { FreeText(text); }

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass) { return ObjectNew(klass); }
ScriptingObjectPtr ScriptingObjectNewIfClass(ScriptingClassPtr klass) { return ObjectNewIfClass(klass); }
ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingObjectPtr* exception)
{
    return ObjectNewAndConstruct(klass, exception);
}
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object) { return ObjectGetClass(object); }
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return ObjectGetVirtualMethod(object, method);
}
void* ScriptingObjectUnbox(ScriptingObjectPtr boxed) { return ObjectUnbox(boxed); }
void ScriptingRaiseException(ScriptingObjectPtr exception) { RaiseException(exception); }

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t, size_t length) { return ArrayNew(elementClass, length); }
size_t ScriptingArrayLength(ScriptingArrayPtr array) { return ArrayGetLength(array); }
size_t ScriptingArrayLengthOrZero(ScriptingArrayPtr array) { return ArrayGetLengthOrZero(array); }
size_t GetScriptingArraySize(ScriptingArrayPtr array) { return ArrayGetLengthOrZero(array); }
int32_t ScriptingArrayClassElementSize(ScriptingClassPtr arrayClass) { return ClassArrayElementSize(ClassGetElementClass(arrayClass)); }
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, size_t index, size_t elementSize)
{
    return ArrayElementAddress(array, elementSize, index);
}
ScriptingObjectPtr* ScriptingArrayRefElementAddress(ScriptingArrayPtr array, size_t index)
{
    return static_cast<ScriptingObjectPtr*>(ArrayElementAddress(array, sizeof(ScriptingObjectPtr), index));
}
ScriptingObjectPtr ScriptingArrayGetRef(ScriptingArrayPtr array, size_t index) { return ArrayGetRef(array, index); }
void ScriptingArraySetRef(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr object) { ArraySetRef(array, index, object); }

ScriptingImagePtr ScriptingGetCorlib() { return GetCoreImage(); }
ScriptingDomainPtr ScriptingGetRootDomain() { return GetRootDomain(); }
void ScriptingGCCollect() { GCCollect(); }
ScriptingThreadPtr ScriptingThreadCurrent() { return ThreadCurrent(); }
bool ScriptingIsThreadAttached() { return IsThreadAttached(); }
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain) { return ThreadAttach(domain); }
void ScriptingThreadDetach(ScriptingThreadPtr thread) { ThreadDetach(thread); }
void AddInternalCall(const char* fullName, const void* function) { managed::AddInternalCall(fullName, function); }
