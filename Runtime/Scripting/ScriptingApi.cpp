/*
 * Gives the engine a flat scripting API on top of the managed runtime. Most functions pass their
 * arguments straight to a managed:: call, so the rules for null and failure are the runtime's
 * unless a function here checks first. This layer itself adds null checks at some entry points,
 * the conversion of UTF-16 strings to core::string, lists gathered by appending, and an adapter
 * for liveness walks. A liveness pass has a fixed order: begin, then roots and statics as needed,
 * then end, with one state object carried through.
 */
#include "Runtime/Scripting/ScriptingApi.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/CoreString.h"

#include <unordered_set>


ScriptingStringPtr ScriptingStringNew(const char* utf8) { return managed::StringNew(utf8); }
ScriptingStringPtr ScriptingStringNewLen(const char* utf8, size_t bytes) { return managed::StringNewLength(utf8, bytes); }
const char16_t* ScriptingStringGetChars(ScriptingStringPtr string) { return managed::StringGetChars(string); }
// The length counts UTF-16 units, not characters, and the conversion below uses it as its loop
// bound: a character above U+FFFF counts as two.
int32_t ScriptingStringGetLength(ScriptingStringPtr string) { return managed::StringGetLength(string); }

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
            // A pair is taken only when a low surrogate follows a high one. The test i + 1 <
            // length comes before units[i + 1] is read, so a high surrogate at the very end is not
            // paired with memory past the string.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            {
                // Each half carries ten bits, added to the base 0x10000. D83D DE00 gives 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
                c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
                // The low half is already used; without this step it would be written again as a
                // lone surrogate.
                ++i;
            }
            // The thresholds are where UTF-8 needs one byte more: 0x20AC lies below 0x10000 and
            // becomes E2 82 AC. Three bytes a unit is the worst case, since the four-byte form
            // uses up two units.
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
        // The byte count is the only end mark: no terminating zero is written, so the caller must
        // pass the count on.
        return size_t(p - out);
    }
}

core::string ScriptingStringToCoreString(ScriptingStringPtr string)
{
    // A null handle becomes an empty string, so the result does not tell null from empty.
    if (string == nullptr)
        return core::string(kMemString);
    const int32_t length = managed::StringGetLength(string);
    constexpr int32_t kStackUnits = 499;
    // Four bytes a unit is more than the three that the conversion can need, so its writes need no
    // bounds check.
    const size_t capacity = size_t(length) * 4;
    char stackBuffer[kStackUnits * 4 + 1];
    // Up to 499 units fit in the stack buffer of 499 * 4 + 1 = 1997 bytes; 500 units take a
    // temporary block of 2000 bytes. An empty string stays on the stack and converts to zero
    // bytes.
    char* buffer = length <= kStackUnits ? stackBuffer : static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, capacity));
    const size_t bytes = ScriptingUtf16ToUtf8(StringGetChars(string), length, buffer);
    // The result must hold its own copy of the bytes before the buffer is freed or goes out of
    // scope.
    core::string result(buffer, bytes, kMemString);
    if (buffer != stackBuffer)
        VELTO_FREE(kMemTempAlloc, buffer);
    return result;
}

// The handle is passed by address, and either level may be null: no reference and a reference to a
// null string both count as length 0.
int32_t ScriptingStringRefLength(const ScriptingStringPtr* reference)
{
    return reference != nullptr && *reference != nullptr ? managed::StringGetLength(*reference) : 0;
}

const char16_t* ScriptingStringRefChars(const ScriptingStringPtr* reference)
{
    return reference != nullptr && *reference != nullptr ? StringGetChars(*reference) : nullptr;
}

core::string ScriptingStringRefToCoreString(const ScriptingStringPtr* reference)
{
    return ScriptingStringToCoreString(reference != nullptr ? *reference : nullptr);
}

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    // A null image yields a null class, so a caller can pass on the result of a failed image
    // lookup without a check.
    return image != nullptr ? managed::ClassFromName(image, nameSpace, name) : nullptr;
}
const char* ScriptingClassGetName(ScriptingClassPtr klass) { return managed::ClassGetName(klass); }
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass) { return managed::ClassGetNamespace(klass); }
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass) { return managed::ClassGetImage(klass); }
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass) { return managed::ClassGetAssemblyName(klass); }
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass) { return managed::ClassGetParent(klass); }
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass) { return managed::ClassGetDeclaringType(klass); }
bool ScriptingClassIsValueType(ScriptingClassPtr klass) { return managed::ClassIsValueType(klass); }
bool ScriptingClassIsEnum(ScriptingClassPtr klass) { return managed::ClassIsEnum(klass); }
bool ScriptingClassIsAbstract(ScriptingClassPtr klass) { return managed::ClassIsAbstract(klass); }
bool ScriptingClassIsInterface(ScriptingClassPtr klass) { return managed::ClassIsInterface(klass); }
bool ScriptingClassIsGeneric(ScriptingClassPtr klass) { return managed::ClassIsGeneric(klass); }
bool ScriptingClassIsInflated(ScriptingClassPtr klass) { return managed::ClassIsInflated(klass); }
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass) { return managed::ClassGetFlags(klass); }
int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass) { return managed::ClassGetInstanceSize(klass); }
int32_t ScriptingClassArrayElementSize(ScriptingClassPtr klass) { return managed::ClassArrayElementSize(klass); }
ScriptingClassPtr ScriptingClassEnumBaseType(ScriptingClassPtr klass) { return managed::ClassEnumBaseType(klass); }
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other) { return managed::ClassIsSubclassOf(klass, other); }
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other) { return managed::ClassHasParent(klass, other); }
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return managed::ClassHasAttribute(klass, attributeClass);
}
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass) { return managed::ClassGetType(klass); }
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type) { return managed::ClassFromType(type); }
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type) { return managed::TypeGetClassOrElementClass(type); }
ScriptingObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass) { return klass != nullptr ? managed::ClassGetSystemType(klass) : nullptr; }
ScriptingObjectPtr ScriptingClassToSystemType(ScriptingClassPtr klass) { return managed::ClassGetSystemType(klass); }
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType)
{
    return systemType != nullptr ? managed::ClassFromSystemType(systemType) : nullptr;
}
// Appends without clearing, so entries already in the vector stay and a caller can gather several
// classes in one list. The field and nested-type versions work the same way.
void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& methods)
{
    const int count = managed::ClassGetMethodCount(klass);
    for (int i = 0; i < count; ++i)
        methods.push_back(managed::ClassGetMethod(klass, i));
}
void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& fields)
{
    const int count = managed::ClassGetFieldCount(klass);
    for (int i = 0; i < count; ++i)
        fields.push_back(managed::ClassGetField(klass, i));
}
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& classes)
{
    const int count = managed::ClassGetNestedTypeCount(klass);
    for (int i = 0; i < count; ++i)
        classes.push_back(managed::ClassGetNestedType(klass, i));
}
ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name) { return managed::ClassGetFieldFromName(klass, name); }
ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank) { return managed::ArrayClassOf(elementClass, rank); }
// Compares handles, not names, and returns the first match: in {A, B, A} class A gives 0. A result
// of -1 must be tested for before it is used as an index.
int IndexOfScriptingClass(const std::vector<ScriptingClassPtr>& classes, ScriptingClassPtr klass)
{
    for (size_t i = 0; i < classes.size(); ++i)
        if (classes[i] == klass)
            return int(i);
    return -1;
}

const char* ScriptingMethodGetName(ScriptingMethodPtr method) { return managed::MethodGetName(method); }
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method) { return managed::MethodGetClass(method); }
int ScriptingMethodGetParamCount(ScriptingMethodPtr method) { return managed::MethodGetParamCount(method); }
ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index) { return managed::MethodGetParamType(method, index); }
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method) { return managed::MethodGetReturnType(method); }
bool ScriptingMethodIsInstance(ScriptingMethodPtr method) { return managed::MethodIsInstance(method); }
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return managed::MethodHasAttribute(method, attributeClass);
}

const char* ScriptingFieldGetName(ScriptingFieldPtr field) { return managed::FieldGetName(field); }
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field) { return managed::FieldGetFlags(field); }
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field) { return managed::FieldGetParent(field); }
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field) { return managed::FieldGetOffset(field); }
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field) { return managed::FieldGetType(field); }
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass) { return managed::FieldHasAttribute(field, attributeClass); }

int ScriptingTypeGetType(ScriptingTypePtr type) { return managed::TypeGetTag(type); }
char* ScriptingTypeGetName(ScriptingTypePtr type) { return managed::TypeGetName(type); }
void ScriptingFree(char* text) { managed::FreeText(text); }

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass) { return managed::ObjectNew(klass); }
ScriptingObjectPtr ScriptingObjectNewIfClass(ScriptingClassPtr klass) { return managed::ObjectNewIfClass(klass); }
ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingObjectPtr* exception)
{
    return managed::ObjectNewAndConstruct(klass, exception);
}
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object) { return managed::ObjectGetClass(object); }
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return managed::ObjectGetVirtualMethod(object, method);
}
void* ScriptingObjectUnbox(ScriptingObjectPtr boxed) { return managed::ObjectUnbox(boxed); }
void ScriptingRaiseException(ScriptingObjectPtr exception) { managed::RaiseException(exception); }

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t, size_t length) { return managed::ArrayNew(elementClass, length); }
size_t ScriptingArrayLength(ScriptingArrayPtr array) { return managed::ArrayGetLength(array); }
size_t ScriptingArrayLengthOrZero(ScriptingArrayPtr array) { return managed::ArrayGetLengthOrZero(array); }
size_t GetScriptingArraySize(ScriptingArrayPtr array) { return managed::ArrayGetLengthOrZero(array); }
// Steps from the array class to its element class first, so for an array of int32 it asks about
// int32 and not about the array type. ScriptingClassArrayElementSize skips this step and passes
// its class on directly.
int32_t ScriptingArrayClassElementSize(ScriptingClassPtr arrayClass) { return managed::ClassArrayElementSize(ClassGetElementClass(arrayClass)); }
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, size_t index, size_t elementSize)
{
    return managed::ArrayElementAddress(array, elementSize, index);
}
ScriptingObjectPtr* ScriptingArrayRefElementAddress(ScriptingArrayPtr array, size_t index)
{
    // The elements are references, so the stride is the size of a handle. A store through the
    // returned address does not go through managed::ArraySetRef, as ScriptingArraySetRef does.
    return static_cast<ScriptingObjectPtr*>(managed::ArrayElementAddress(array, sizeof(ScriptingObjectPtr), index));
}
ScriptingObjectPtr ScriptingArrayGetRef(ScriptingArrayPtr array, size_t index) { return managed::ArrayGetRef(array, index); }
void ScriptingArraySetRef(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr object) { managed::ArraySetRef(array, index, object); }

ScriptingImagePtr ScriptingGetCorlib() { return managed::GetCoreImage(); }
ScriptingDomainPtr ScriptingGetRootDomain() { return managed::GetRootDomain(); }
void ScriptingGCCollect() { managed::GCCollect(); }
ScriptingThreadPtr ScriptingThreadCurrent() { return managed::ThreadCurrent(); }
bool ScriptingIsThreadAttached() { return managed::IsThreadAttached(); }
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain) { return managed::ThreadAttach(domain); }
void ScriptingThreadDetach(ScriptingThreadPtr thread) { managed::ThreadDetach(thread); }
void AddInternalCall(const char* fullName, const void* function) { managed::AddInternalCall(fullName, function); }

// Bundles what a pass needs, because the runtime's callbacks get a single void* back. That pointer
// is this struct, which in turn holds the caller's own userState.
struct ScriptingLivenessState
{
    // May be null, which lets every class through; report is called without such a check and must
    // be set.
    ScriptingLivenessFilter filter;
    ScriptingLivenessReport report;
    void* userState;
    managed::LivenessWalker* walker;
};

namespace
{
    // Turns the runtime's callback into the caller's: the state pointer is unpacked and userState
    // is passed on in its place.
    bool ScriptingLivenessFilterThrough(managed::Class* klass, void* state)
    {
        auto* liveness = static_cast<ScriptingLivenessState*>(state);
        return liveness->filter == nullptr || liveness->filter(klass, liveness->userState);
    }
    void ScriptingLivenessReportThrough(managed::Object* object, void* state)
    {
        auto* liveness = static_cast<ScriptingLivenessState*>(state);
        liveness->report(object, liveness->userState);
    }
}

// One walker for the whole pass: what an earlier root (or the statics) reached is not walked again.
ScriptingLivenessState* ScriptingLivenessBegin(ScriptingLivenessFilter filter, ScriptingLivenessReport report, void* userState)
{
    // The state has to exist before the walker, which is given its address, and must stay at that
    // address for the whole pass; hence a heap object and not a local.
    auto* state = new ScriptingLivenessState{filter, report, userState, nullptr};
    state->walker = managed::BeginLivenessWalk(&ScriptingLivenessFilterThrough, &ScriptingLivenessReportThrough, state);
    return state;
}

void ScriptingLivenessFromRoot(ScriptingLivenessState* state, ScriptingObjectPtr root)
{
    // A null root is skipped because null has a meaning of its own for LivenessWalkFrom:
    // ScriptingLivenessFromStatics passes it to walk the statics. Without the check, an empty
    // reference would start that walk instead.
    if (root != nullptr)
        managed::LivenessWalkFrom(state->walker, root);
}

void ScriptingLivenessFromStatics(ScriptingLivenessState* state) { managed::LivenessWalkFrom(state->walker, nullptr); }

void ScriptingLivenessEnd(ScriptingLivenessState* state)
{
    // The walker is ended first, since it was given the state's address. Once the state is deleted
    // the caller's pointer is dangling, so a pass can be ended only once.
    managed::EndLivenessWalk(state->walker);
    delete state;
}
