#pragma once
// The engine's operations over the managed runtime: every engine module reaches managed code through
// these (and the invocation records of ScriptingInvocation.h). Null-safe operations say so; the
// others take valid handles.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

// Strings.
ScriptingStringPtr ScriptingStringNew(const char* utf8);
ScriptingStringPtr ScriptingStringNewLen(const char* utf8, size_t bytes);
const char16_t* ScriptingStringGetChars(ScriptingStringPtr string);
int32_t ScriptingStringGetLength(ScriptingStringPtr string);
// UTF-8 engine string (label "String"); null gives an empty string; unpaired surrogates are
// encoded as they are.
core::string ScriptingStringToCoreString(ScriptingStringPtr string);
// A string argument of an internal call: the address of the managed string pointer (which may be
// null: no string). Length in UTF-16 units (0 for none), the units, and the engine string converted
// as ScriptingStringToCoreString does (the two agree on every input).
int32_t ScriptingStringRefLength(const ScriptingStringPtr* reference);
const char16_t* ScriptingStringRefChars(const ScriptingStringPtr* reference);
core::string ScriptingStringRefToCoreString(const ScriptingStringPtr* reference);

// Classes.
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);
bool ScriptingClassIsInflated(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
int32_t ScriptingClassArrayElementSize(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassEnumBaseType(ScriptingClassPtr klass);
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other);
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
ScriptingObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass);  // null-safe
ScriptingObjectPtr ScriptingClassToSystemType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType);  // null-safe
void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& methods);
void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& fields);
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& classes);
ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name);
ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank);
int IndexOfScriptingClass(const std::vector<ScriptingClassPtr>& classes, ScriptingClassPtr klass);

// Methods.
const char* ScriptingMethodGetName(ScriptingMethodPtr method);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method);
int ScriptingMethodGetParamCount(ScriptingMethodPtr method);
ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);

// Fields.
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);

// Type descriptors.
int ScriptingTypeGetType(ScriptingTypePtr type);
char* ScriptingTypeGetName(ScriptingTypePtr type);  // free with ScriptingFree
void ScriptingFree(char* text);

// Objects.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
ScriptingObjectPtr ScriptingObjectNewIfClass(ScriptingClassPtr klass);  // null-safe
ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingObjectPtr* exception);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
void* ScriptingObjectUnbox(ScriptingObjectPtr boxed);
[[noreturn]] void ScriptingRaiseException(ScriptingObjectPtr exception);

// Arrays.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t elementSize, size_t length);
size_t ScriptingArrayLength(ScriptingArrayPtr array);
size_t ScriptingArrayLengthOrZero(ScriptingArrayPtr array);
size_t GetScriptingArraySize(ScriptingArrayPtr array);
int32_t ScriptingArrayClassElementSize(ScriptingClassPtr arrayClass);
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, size_t index, size_t elementSize);
ScriptingObjectPtr* ScriptingArrayRefElementAddress(ScriptingArrayPtr array, size_t index);
ScriptingObjectPtr ScriptingArrayGetRef(ScriptingArrayPtr array, size_t index);
void ScriptingArraySetRef(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr object);

// Runtime.
ScriptingImagePtr ScriptingGetCorlib();
ScriptingDomainPtr ScriptingGetRootDomain();
void ScriptingGCCollect();
ScriptingThreadPtr ScriptingThreadCurrent();
bool ScriptingIsThreadAttached();
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
void ScriptingThreadDetach(ScriptingThreadPtr thread);
void AddInternalCall(const char* fullName, const void* function);

// The walk over live managed objects for memory profiling: objects reachable from a root object and
// from static fields, reported when their class passes the filter, each once per walk (Begin to
// End). The roots of one walk share it: an object reached from an earlier root is not walked again,
// and the static fields come along with the first root.
struct ScriptingLivenessState;
typedef bool (*ScriptingLivenessFilter)(ScriptingClassPtr klass, void* userState);
typedef void (*ScriptingLivenessReport)(ScriptingObjectPtr object, void* userState);
ScriptingLivenessState* ScriptingLivenessBegin(ScriptingLivenessFilter filter, ScriptingLivenessReport report, void* userState);
void ScriptingLivenessFromRoot(ScriptingLivenessState* state, ScriptingObjectPtr root);
void ScriptingLivenessFromStatics(ScriptingLivenessState* state);
void ScriptingLivenessEnd(ScriptingLivenessState* state);
