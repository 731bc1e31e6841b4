#pragma once
// Finding managed classes and methods by assembly, namespace and name, the common core-library
// classes, and the module assemblies. Required lookups log a fixed message when they miss and answer
// null; no lookup raises.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// Flags of the method search. Their values are shared with the callers that pass them as numbers:
// 1 rejects instance methods, 2 rejects static ones.
enum ScriptingMethodSearchFlags
{
    kScriptingMethodStaticOnly = 1,       // instance methods are rejected
    kScriptingMethodInstanceOnly = 2,     // static methods are rejected
    kScriptingMethodNoParameters = 4,     // methods with parameters are rejected
    kScriptingMethodDontSearchBases = 8,  // the class itself only
};

// Through the script manager's assembly table; no nested types.
ScriptingClassPtr GetScriptingClassByAssemblyAndName(const char* assembly, const char* nameSpace, const char* name);
// "Outer/Inner" names a nested class (outer first).
ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name);
ScriptingClassPtr FindScriptingClassRequired(const char* assembly, const char* nameSpace, const char* name);
ScriptingMethodPtr FindScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* method);
ScriptingMethodPtr FindScriptingMethodRequired(const char* assembly, const char* nameSpace, const char* className, const char* method);
ScriptingMethodPtr FindMethodByNames(const char* assembly, const char* nameSpace, const char* className, const char* method);
ScriptingClassPtr GetCorlibClassRequired(const char* nameSpace, const char* name);
ScriptingMethodPtr GetCorlibMethodRequired(const char* nameSpace, const char* className, const char* method);

// parameterCount -1: any count.
ScriptingMethodPtr ScriptingFindMethod(ScriptingClassPtr klass, const char* name, int parameterCount);
ScriptingMethodPtr ScriptingFindMethodFiltered(ScriptingClassPtr klass, const char* name, int parameterCount, int flags);
ScriptingMethodPtr FindMethodInClass(ScriptingClassPtr klass, const char* name);  // null-safe
ScriptingMethodPtr FindMethodInClassHierarchy(ScriptingClassPtr klass, const char* name, int flags);
ScriptingMethodPtr FindMethodInClassHierarchyUntil(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
ScriptingClassPtr FirstNonGenericBaseClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

// "VeltoEngine.<module>Module.dll", trying the engine's namespaces in order.
ScriptingClassPtr FindModuleClass(const char* className, const char* moduleName);
ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass);
bool IsScriptingDictionaryClass(ScriptingClassPtr klass);
bool IsScriptingListClass(ScriptingClassPtr klass);

// Attribute queries through the core module's attribute helper, called with the class's
// System.Type; exceptions are logged. A missing helper method answers null (or 0). The forms with a
// leading argument ignore it, so that they can be handed out as callbacks.
ScriptingClassPtr InvokeGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
ScriptingClassPtr InvokeGetParentTypeDisallowingMultipleInclusion(void* ignored, ScriptingClassPtr klass);
ScriptingArrayPtr InvokeGetRequiredComponents(ScriptingClassPtr klass);
ScriptingArrayPtr InvokeGetRequiredComponents(void* ignored, ScriptingClassPtr klass);
int32_t InvokeGetDefaultExecutionOrderFor(ScriptingClassPtr klass);
int32_t InvokeGetDefaultExecutionOrderFor(void* ignored, ScriptingClassPtr klass);

// Constructs the object (or a new object of the class) with its parameterless constructor; an
// exception is logged.
ScriptingObjectPtr CreateScriptingObjectWithDefaultConstructor(ScriptingClassPtr klass);
void InvokeDefaultConstructorLogged(ScriptingObjectPtr object);

// The common core-library classes and methods, in this order.
struct CommonScriptingClasses
{
    ScriptingImagePtr engineCoreImage;
    ScriptingClassPtr systemEnum, iEnumerator, systemObject, systemType, valueType, attribute, fixedBufferAttribute, intPtr, uInt16,
        uInt32, uInt64, int16, int32, int64, boolean, multicastDelegate, attributeUsageAttribute, hashtable, arrayList, dateTime,
        iDictionary, iList, sByte, byte, charType, string, single, floatArray, doubleType;
    ScriptingMethodPtr iEnumeratorMoveNext, iEnumeratorGetCurrent, iDisposableDispose;
};
constexpr int kCommonScriptingClassesEntryCount = 33;
static_assert(sizeof(CommonScriptingClasses) == kCommonScriptingClassesEntryCount * sizeof(void*));

void RebuildCommonScriptingClasses(CommonScriptingClasses& classes);
void ClearCommonScriptingClasses(CommonScriptingClasses& classes);
// The script manager's record; null without one.
CommonScriptingClasses* GetCommonScriptingClasses();

// The process-wide attribute manager: exists between Create and Destroy.
class ManagedAttributeManager
{
public:
    static void Create();
    static void Destroy();
};
ManagedAttributeManager* GetManagedAttributeManager();
